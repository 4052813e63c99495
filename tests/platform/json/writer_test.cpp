/*
 * Checks the exact text the JSON writer produces: escaped strings, compact layout, shortest
 * numbers and the nesting limit. One suite sends raw bytes through WriteString, and a separate
 * test parses escaped text back to show that nothing was lost. The functions that take a buffer
 * append to it, which two tests show by starting with text already in it.
 */
#include "platform/json/writer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace {

using Platform::Json::Array;
using Platform::Json::Value;
using Platform::Json::Write;
using Platform::Json::WriteString;

struct EscapeCase {
  std::string text;
  // Holds the expected text without the surrounding quotes, which the test adds.
  std::string written;
  friend void PrintTo(const EscapeCase& value, std::ostream* out) { *out << value.written; }
};

class StringEscaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscaping, IsMinimal) {
  std::string out;
  WriteString(GetParam().text, out);
  EXPECT_EQ(out, "\"" + GetParam().written + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Characters, StringEscaping,
    testing::Values(EscapeCase{"plain text", "plain text"}, EscapeCase{"\"", R"(\")"},
                    EscapeCase{"\\", R"(\\)"}, EscapeCase{"/", "/"},
                    EscapeCase{"\b\t\n\f\r", R"(\b\t\n\f\r)"}, EscapeCase{std::string(1, '\0'), R"(\u0000)"},
                    EscapeCase{"\x01\x1F", R"(\u0001\u001F)"}, EscapeCase{"\x7F", R"(\u007F)"},
                    EscapeCase{"\xC2\x85", R"(\u0085)"},
                    EscapeCase{"<a href='x'>&amp;+</a>", "<a href='x'>&amp;+</a>"},
                    EscapeCase{"\xC3\xA9\xC3\xBC \xD0\x96 \xE4\xB8\xAD \xEF\xBF\xBD",
                               "\xC3\xA9\xC3\xBC \xD0\x96 \xE4\xB8\xAD \xEF\xBF\xBD"},
                    EscapeCase{"\xF0\x9F\x98\x80", R"(\uD83D\uDE00)"},
                    EscapeCase{"\xF4\x8F\xBF\xBF", R"(\uDBFF\uDFFF)"},
                    EscapeCase{"\xF0\x90\x80\x80", R"(\uD800\uDC00)"}, EscapeCase{"\xCD\xB8", R"(\u0378)"},
                    EscapeCase{"\xEF\xBF\xBF", R"(\uFFFF)"}, EscapeCase{"\xED\xA0\x80", R"(\uD800)"},
                    EscapeCase{"a\xED\xBF\xBFz", R"(a\uDFFFz)"}, EscapeCase{"\xFF", R"(\uFFFD)"},
                    EscapeCase{"\xC0\xAF", R"(\uFFFD\uFFFD)"}, EscapeCase{"\xE4\xB8", R"(\uFFFD\uFFFD)"},
                    EscapeCase{"x\xF0\x9F\x98\x80y\"", R"(x\uD83D\uDE00y\")"}));

TEST(Writer, EscapedFormReadsBackAsTheSameText) {
  const std::string text = "a\"\\\b\x01\xC2\x85\xF0\x9F\x98\x80\xCD\xB8<&>\xE4\xB8\xAD";
  std::string written;
  WriteString(text, written);
  EXPECT_EQ(Platform::Json::Parse(written).AsString(), text);
}

TEST(Writer, EscapedWritesWithoutQuotes) {
  std::string out = "[";
  Platform::Json::WriteEscaped("a\"b", out);
  EXPECT_EQ(out, R"([a\"b)");
}

TEST(Writer, AppendsToTheBuffer) {
  std::string out = "prefix:";
  Write(Platform::Json::Parse(R"( { "a" : [ 1 , true , null ] } )"), out);
  EXPECT_EQ(out, R"(prefix:{"a":[1,true,null]})");
}

TEST(Writer, ProgramMadeNumbersAreShortest) {
  // The last number is one beyond 2^53 in size, which a double cannot hold, so integers must keep
  // their own path. Negative zero keeps its sign.
  EXPECT_EQ(Write(Array{0.1, 1e21, 12.5, -0.0, 100.0, std::int64_t{-9007199254740993}}),
            "[0.1,1e+21,12.5,-0,100,-9007199254740993]");
}

TEST(Writer, RefusesNestingBeyondTheLimit) {
  const auto nest = [](int depth) {
    Value value = Array{};
    // Starts at 1 because the innermost array already counts as one level.
    for (int i = 1; i < depth; ++i) value = Array{std::move(value)};
    return value;
  };
  // 64 levels give 64 opening and 64 closing brackets, hence 128 characters. One level more needs
  // a larger maxDepth.
  EXPECT_EQ(Write(nest(64)).size(), 128u);
  EXPECT_THROW(Write(nest(65)), Platform::InvalidOperationException);
  EXPECT_NO_THROW(Write(nest(65), Platform::Json::WriteOptions{.maxDepth = 65}));
}

}  // namespace

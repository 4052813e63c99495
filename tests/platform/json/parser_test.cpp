/*
 * Checks that the parser takes strict JSON by default, names the reason and place of what it
 * rejects, and keeps enough of a document to write the same text again. ParseOptions changes the
 * depth limit and the tolerance for comments and trailing commas per call. Several tests pass the
 * result through the writer, so a failure there can come from either side.
 */
#include "platform/json/parser.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/json/writer.hpp"

namespace {

using Platform::Json::Parse;
using Platform::Json::ParseError;
using Platform::Json::ParseOptions;

// Nested(3) gives "[[[]]]", which is three levels deep with an empty innermost array.
std::string Nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct RejectCase {
  std::string text;
  // Compared in full with Reason(), which leaves out the position that what() appends.
  std::string reason;
  friend void PrintTo(const RejectCase& value, std::ostream* out) { *out << value.text; }
};

class ParserRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(ParserRejects, WithANamedReason) {
  try {
    Parse(GetParam().text);
    FAIL() << "accepted " << GetParam().text;
  } catch (const ParseError& error) {
    EXPECT_EQ(error.Reason(), GetParam().reason) << error.what();
  }
}

// The byte cases fail for different causes: C0 AF is an overlong form of '/', E2 82 lacks its
// third byte, and F5 would lie beyond the last code point. "01" is read as a complete 0 with text
// left over, hence its reason.
INSTANTIATE_TEST_SUITE_P(
    StrictJson, ParserRejects,
    testing::Values(
        RejectCase{"[1,2,]", "trailing comma"}, RejectCase{"{\"a\":1 , }", "trailing comma"},
        RejectCase{"// note\n1", "comments are not allowed"},
        RejectCase{"[1 /* note */]", "comments are not allowed"},
        RejectCase{"1 2", "unexpected text after the JSON value"},
        RejectCase{"{} x", "unexpected text after the JSON value"}, RejectCase{"\"\xFF\"", "invalid UTF-8"},
        RejectCase{"\"\xC0\xAF\"", "invalid UTF-8"}, RejectCase{"\"\xE2\x82\"", "invalid UTF-8"},
        RejectCase{"{\"\xF5\x80\x80\x80\":1}", "invalid UTF-8"}, RejectCase{"", "unexpected end of text"},
        RejectCase{"   ", "unexpected end of text"}, RejectCase{"[1", "unexpected end of text"},
        RejectCase{"{\"a\"", "unexpected end of text"}, RejectCase{"tru", "unexpected end of text"},
        RejectCase{"NaN", "unexpected character 'N'"}, RejectCase{"'a'", "unexpected character '''"},
        RejectCase{"01", "unexpected text after the JSON value"},
        RejectCase{"+1", "unexpected character '+'"},
        RejectCase{"\"a\tb\"", "unexpected control character"},
        RejectCase{Nested(65), "nesting deeper than 64 levels"}));

TEST(Parser, RejectsEscapedLoneSurrogates) {
  EXPECT_THROW(Parse(R"("\ud800")"), ParseError);
  EXPECT_THROW(Parse(R"("\udc00x")"), ParseError);
  // The two halves combine into one code point, U+1F600, written as four UTF-8 bytes.
  EXPECT_EQ(Parse(R"("\ud83d\ude00")").AsString(), "\xF0\x9F\x98\x80");
}

TEST(Parser, ErrorNamesLineColumnAndOffset) {
  try {
    Parse("{\n  \"a\": [1,]\n}");
    FAIL();
  } catch (const ParseError& error) {
    EXPECT_EQ(error.Line(), 2u);
    EXPECT_EQ(error.Column(), 11u);
    EXPECT_EQ(error.Offset(), 12u);
    EXPECT_STREQ(error.what(), "trailing comma at line 2, column 11 (byte offset 12)");
    EXPECT_EQ(error.TypeName(), "ParseError");
  }
}

TEST(Parser, ParseErrorIsAFormatException) {
  // Callers that catch the general FormatException also get parse errors.
  EXPECT_THROW(Parse("[}"), Platform::FormatException);
}

TEST(Parser, DepthLimitCountsArraysAndObjectsAndIsAParameter) {
  EXPECT_NO_THROW(Parse(Nested(64)));
  EXPECT_THROW(Parse(Nested(65)), ParseError);
  ParseOptions shallow;
  // The limit is inclusive: an array inside an object makes two levels and passes, and the empty
  // object inside that array is a third and fails.
  shallow.maxDepth = 2;
  EXPECT_NO_THROW(Parse(R"({"a":[1]})", shallow));
  EXPECT_THROW(Parse(R"({"a":[{}]})", shallow), ParseError);
  ParseOptions deep;
  deep.maxDepth = 200;
  EXPECT_NO_THROW(Parse(Nested(200), deep));
}

TEST(Parser, LenientOptionsAcceptCommentsAndTrailingCommas) {
  ParseOptions lenient;
  lenient.allowComments = true;
  lenient.allowTrailingCommas = true;
  // The last trailing comma is separated from its brace by a comment, so both options have to work
  // together.
  const auto value = Parse("{ // settings\n \"a\": [1, 2,], /* end */ }", lenient);
  EXPECT_EQ(Platform::Json::Write(value), R"({"a":[1,2]})");
}

TEST(Parser, AcceptsSurroundingWhiteSpaceAndAByteOrderMark) {
  EXPECT_EQ(Parse(" \t\r\n true \n").AsBoolean(), true);
  // The three bytes EF BB BF are the UTF-8 byte order mark, skipped before the document.
  EXPECT_EQ(Parse("\xEF\xBB\xBF{\"a\":1}")["a"].AsNumber().ToInt64(), 1);
}

// Both members named "a" are kept and written back, while lookup by name gives the last one, 4.
TEST(Parser, KeepsMemberOrderAndRepeatedNames) {
  const auto value = Parse(R"({"z":1,"a":2,"m":3,"a":4})");
  const auto& object = value.AsObject();
  ASSERT_EQ(object.Size(), 4u);
  EXPECT_EQ(object[0].Name, "z");
  EXPECT_EQ(object[1].Name, "a");
  EXPECT_EQ(object[2].Name, "m");
  EXPECT_EQ(value["a"].AsNumber().ToInt64(), 4);
  EXPECT_EQ(Platform::Json::Write(value), R"({"z":1,"a":2,"m":3,"a":4})");
}

TEST(Parser, DecodesEscapesIntoUtf8) {
  EXPECT_EQ(Parse(R"("a\"b\\c\/d\b\f\n\r\t\u00e9\u4E2D")").AsString(),
            "a\"b\\c/d\b\f\n\r\t\xC3\xA9\xE4\xB8\xAD");
  // Built by count because a plain literal would end at the null character and compare as empty.
  EXPECT_EQ(Parse(R"("\u0000")").AsString(), std::string(1, '\0'));
}

// Long strings with escapes reach the builder in several pieces.
TEST(Parser, JoinsLongEscapedStringsAndNames) {
  std::string expected;
  std::string escaped;
  // Each round adds 6 decoded bytes and 12 escaped ones, so the name and the value each come to
  // 30,000 bytes from 60,000 of input.
  for (int i = 0; i < 5000; ++i) {
    expected += "ab\n\xC3\xA9\"";
    escaped += "ab\\n\\u00e9\\\"";
  }
  const auto value = Parse("{\"" + escaped + "\":\"" + escaped + "\"}");
  const auto& member = value.AsObject()[0];
  EXPECT_EQ(member.Name, expected);
  EXPECT_EQ(member.Value.AsString(), expected);
}

class RoundTrip : public testing::TestWithParam<std::string> {};

// Holds only for texts already in the writer's own form: no white space, upper-case hex escapes,
// and the emoji as an escaped pair while other letters stay raw. Numbers come back digit for
// digit, as their text is kept.
TEST_P(RoundTrip, WritesBackTheSameText) {
  EXPECT_EQ(Platform::Json::Write(Parse(GetParam())), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RoundTrip,
    testing::Values("null", "true", "false", "0", "-0", "12.5", "1.0", "1E+2", "1e400", "-1e400", "1e-400",
                    "123456789012345678901234567890", "18446744073709551616", "9223372036854775807",
                    "-9223372036854775808", "0.1e-5", "[]", "{}", R"([1,"two",[3],{"four":4}])",
                    R"({"payload":{"html":"<b>&'+</b>","emoji":"\uD83D\uDE00","letters":"é中"}})",
                    R"("\u0001\u001F\\\"")", R"({"":{"":[null]}})"));

TEST(Parser, ReadsLargeDocuments) {
  std::string text = "[";
  // The first element gets no comma: the text begins `[{"k0":"v"},{"k1":"v"}`. Distinct names let
  // the last element be checked by its own key.
  for (int i = 0; i < 100000; ++i) text += (i ? ",{\"k" : "{\"k") + std::to_string(i) + "\":\"v\"}";
  text += "]";
  const auto value = Parse(text);
  ASSERT_EQ(value.AsArray().size(), 100000u);
  EXPECT_EQ(value[99999]["k99999"].AsString(), "v");
  EXPECT_EQ(Platform::Json::Write(value), text);
}

}  // namespace

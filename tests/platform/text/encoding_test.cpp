/*
 * Runs the Base64 decoder and the two UTF-8 helpers over tables of byte strings and their expected
 * results. A refused Base64 text shows as an empty optional. The UTF-8 table serves both helpers,
 * because its expected text also tells whether the input was well formed.
 */
#include "platform/text/encoding.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Text::DecodeBase64;
using Platform::Text::IsValidUtf8;
using Platform::Text::ToUtf8WithReplacement;

TEST(Base64, DecodesPaddedGroupsAndIgnoresLineWhiteSpace) {
  // The last entry gives its length, since a view made from a plain literal would end at the first
  // zero byte.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"", ""},           {"YQ==", "a"},           {"YWI=", "ab"},         {"YWJj", "abc"},
      {"dTpwOnE=", "u:p:q"}, {" YW\r\nJj\t", "abc"}, {"/+8=", "\xFF\xEF"}, {"AAA=", std::string_view("\0\0", 2)},
  };
  for (const auto& [text, bytes] : cases) {
    const auto decoded = DecodeBase64(text);
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

TEST(Base64, RefusesWhatIsNotWholeGroupsOfTheAlphabet) {
  for (const std::string_view text : {"Y", "YQ", "YQ=", "YWJjZ", "Y===", "=YWJ", "YQ==YQ==", "YW=j", "YWJ-", "YW,J",
                                      "dXNlcjpwYXNz!", "\xC3\xA9\xC3\xA9"}) {
    EXPECT_FALSE(DecodeBase64(text).has_value()) << text;
  }
}

TEST(Utf8, IllFormedSubsequencesBecomeOneReplacementEach) {
  const auto replaced = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xEF\xBF\xBD";
    return text;
  };
  // E2 82 starts a possible sequence, so both bytes share one replacement. After ED no byte above
  // 9F may follow, so ED A0 80 gives three.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + replaced(1) + "b"},
      {"\xE2\x82", replaced(1)},           // a three-byte sequence cut short
      {"\xE2\x82" "a", replaced(1) + "a"},
      {"\xC0\xAF", replaced(2)},           // overlong
      {"\xED\xA0\x80", replaced(3)},      // a surrogate
      {"\xF4\x90\x80\x80x", replaced(4) + "x"},  // beyond U+10FFFF
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(ToUtf8WithReplacement(bytes), text) << bytes;
    // Replacement leaves well-formed text unchanged, so equality is the expected validity.
    EXPECT_EQ(IsValidUtf8(bytes), bytes == text) << bytes;
  }
}

}  // namespace

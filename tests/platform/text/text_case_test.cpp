/*
 * Pins down two kinds of case folding: one that lowers letters of several scripts, and the ASCII
 * family that leaves bytes above 0x7F alone. The expected values are literal bytes, so they do not
 * depend on a locale.
 */
#include "platform/text/text_case.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ToLowerInvariant, LowersEveryScriptAndKeepsBytesThatAreNotUtf8) {
  // Capital sigma becomes the same small sigma even at the end of a word, and stray or cut-off
  // bytes pass through.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Key_Code", "key_code"},
      {"ÄRGER Ölß", "ärger ölß"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
      {"ДОМ", "дом"},
      {"\xff\xfe"
       "A",
       "\xff\xfe"
       "a"},
      {"A\xc3", "a\xc3"},
      {"", ""},
      {"😀X", "😀x"},
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(Platform::Text::ToLowerInvariant(text), lower) << text;
}

TEST(EqualsIgnoreAsciiCase, IgnoresOnlyAsciiLetterCase) {
  EXPECT_TRUE(Platform::Text::EqualsIgnoreAsciiCase("startsWith", "STARTSWITH"));
  EXPECT_FALSE(Platform::Text::EqualsIgnoreAsciiCase("startsWith", "startsWit"));
  // These two characters differ only in bit 0x20, as "A" and "a" do, so a comparison that merely
  // masks that bit would fail here.
  EXPECT_FALSE(Platform::Text::EqualsIgnoreAsciiCase("[", "{"));
}

// The same in every process locale: bytes beyond ASCII are compared and ordered as unsigned values.
TEST(CompareIgnoreAsciiCase, OrdersByLowerCaseAsciiThenByBytes) {
  using Platform::Text::CompareIgnoreAsciiCase;
  EXPECT_EQ(CompareIgnoreAsciiCase("Serilog", "SERILOG"), 0);
  EXPECT_LT(CompareIgnoreAsciiCase("a", "B"), 0);
  EXPECT_GT(CompareIgnoreAsciiCase("b", "A"), 0);
  EXPECT_LT(CompareIgnoreAsciiCase("ab", "ABC"), 0);
  // As a signed char 0xC3 would be negative and sort before "z".
  EXPECT_LT(CompareIgnoreAsciiCase("z", "\xc3\x84"), 0);
  EXPECT_NE(CompareIgnoreAsciiCase("\xc3\xa4", "\xc3\x84"), 0);
  // The underscore is 0x5F, between "Z" (0x5A) and "a" (0x61), so folding to upper case would
  // reverse this order.
  EXPECT_LT(CompareIgnoreAsciiCase("_", "a"), 0);
}

TEST(StartsWithIgnoreAsciiCase, MatchesAPrefixInAnyAsciiCase) {
  EXPECT_TRUE(Platform::Text::StartsWithIgnoreAsciiCase("BRASTOKE.Migrations.Extra", "Brastoke.Migrations"));
  EXPECT_TRUE(Platform::Text::StartsWithIgnoreAsciiCase("abc", ""));
  EXPECT_FALSE(Platform::Text::StartsWithIgnoreAsciiCase("Bra", "Brastoke"));
}

TEST(ToLowerAscii, LowersOnlyAsciiLetters) {
  EXPECT_EQ(Platform::Text::ToLowerAscii("/Opt/ÄPP/Brastoke.Migrations.so"), "/opt/Äpp/brastoke.migrations.so");
}

}  // namespace

/*
 * Checks lower-casing of UTF-8 text in several scripts and a comparison that ignores the case of
 * ASCII letters only.
 */
#include "platform/text/text_case.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ToLowerInvariant, LowersEveryScriptAndKeepsBytesThatAreNotUtf8) {
  // A capital sigma at the end of a word becomes σ and not the final form ς, as letters are mapped
  // without regard to their neighbours.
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
  // These two differ only in bit 0x20, just as A and a do, so folding that bit without checking
  // for a letter would make them equal.
  EXPECT_FALSE(Platform::Text::EqualsIgnoreAsciiCase("[", "{"));
}

}  // namespace

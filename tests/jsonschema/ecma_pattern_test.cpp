/*
 * Pins the exact PCRE2 text that TranslateEcmaPattern makes from ECMAScript patterns, so a rewrite
 * that matches the same strings but is spelled differently fails here too. What such patterns
 * match is checked in the regex tests.
 */
#include "jsonschema/ecma_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace JsonSchema {
namespace {

std::string Translate(std::string_view pattern) {
  std::string error;
  auto translated = TranslateEcmaPattern(pattern, error);
  EXPECT_TRUE(translated.has_value()) << pattern << ": " << error;
  return translated.value_or("");
}

TEST(EcmaPatternTranslation, NegatedShorthandsInAClassBecomeRanges) {
  // \W covers everything but 0-9, A-Z, _ and a-z; the ranges also leave out the surrogates d800 to
  // dfff.
  EXPECT_EQ(Translate("[^\\W]"), "[^\\x{0}-\\x{2f}\\x{3a}-\\x{40}\\x{5b}-\\x{5e}\\x{60}\\x{7b}-\\x{d7ff}\\x{e000}-\\x{10ffff}]");
  EXPECT_EQ(Translate("[\\D]"), "[\\x{0}-\\x{2f}\\x{3a}-\\x{d7ff}\\x{e000}-\\x{10ffff}]");
  EXPECT_EQ(Translate("\\W\\D"), "\\W\\D") << "outside a class PCRE2 applies them to every code point";
}

TEST(EcmaPatternTranslation, ReferencesAreTakenOnlyOnceTheirGroupIsSet) {
  // The conditional tries the group only if it is set and otherwise matches empty, which can still
  // be repeated.
  EXPECT_EQ(Translate("\\1+(a)"), "(?(1)\\g{1})+(a)");
  EXPECT_EQ(Translate("\\k<x>(?<x>a)"), "(?(<g0>)\\k<g0>)(?<g0>a)");
}

TEST(EcmaPatternTranslation, VariableLookbehindsBecomeFixedLengthAlternatives) {
  EXPECT_EQ(Translate("(?<=ab?)c"), "(?<=a|a(?:b){1})c");
  EXPECT_EQ(Translate("(?<=a+)b"), "(?<=(?:a){1})b");
  // x* can match empty, so the empty alternative stands for all its lengths.
  EXPECT_EQ(Translate("(?<!x*|y)z"), "(?<!|y)z");
  EXPECT_EQ(Translate("(?<=b(a)+)c"), "(?<=b(a)+)c") << "a term holding a group keeps its form";
  EXPECT_EQ(Translate("(?=ab?)c"), "(?=ab?)c") << "lookaheads are left as they are";
  EXPECT_EQ(Translate("(?<=a{1,99999999999999999999999})b"), "(?<=a{1,99999999999999999999999})b");
}

TEST(EcmaPatternTranslation, CommonAndInheritedExtensionsAreSpelledAsRanges) {
  const std::string common = Translate("\\p{scx=Zyyy}");
  EXPECT_TRUE(common.starts_with("[\\x{0}-\\x{40}")) << common;
  EXPECT_EQ(common.find("scx"), std::string::npos) << common;
  EXPECT_EQ(Translate("\\p{scx=Deva}"), "\\p{scx=Deva}");
}

}  // namespace
}  // namespace JsonSchema

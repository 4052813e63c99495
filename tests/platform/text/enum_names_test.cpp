/*
 * Checks that one macro list gives an enum its values and the names by which members are printed
 * and found.
 */
#include "platform/text/enum_names.hpp"

#include <gtest/gtest.h>

namespace Sample {

#define SAMPLE_MEMBERS(X) \
  X(first, 0)             \
  X(not_, 5)              \
  X(Last, 6)
PLATFORM_NAMED_ENUM(Sample, short, SAMPLE_MEMBERS)
#undef SAMPLE_MEMBERS

}  // namespace Sample

namespace {

using Platform::Text::EnumName;
using Platform::Text::EnumText;
using Platform::Text::FindEnumMember;
using Sample::Sample;

TEST(NamedEnum, OneListGivesTheMembersTheirValuesAndTheirNames) {
  static_assert(static_cast<short>(Sample::not_) == 5);
  static_assert(EnumMembersOf(Sample{}).size() == 3);
  EXPECT_EQ(EnumName(Sample::first), "first");
  // The underscore allows a C++ keyword as member and is dropped from the name, so "NOT" finds it
  // and "not_" does not.
  EXPECT_EQ(EnumName(Sample::not_), "not");
  EXPECT_EQ(EnumText(static_cast<Sample>(3)), "3");
  EXPECT_EQ(FindEnumMember<Sample>("NOT"), Sample::not_);
  EXPECT_EQ(FindEnumMember<Sample>("last"), Sample::Last);
  EXPECT_EQ(FindEnumMember<Sample>("not_"), std::nullopt);
}

}  // namespace

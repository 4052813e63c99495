/*
 * Pins how an exception is turned into one line of text, and that specific kinds can be caught
 * through their bases.
 */
#include "platform/errors/exceptions.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Exceptions, DescribeNamesTheKindInFrontOfTheMessage) {
  EXPECT_EQ(Platform::DescribeException(Platform::FormatException("bad text")), "FormatException: bad text");
  EXPECT_EQ(Platform::DescribeException(Platform::ArgumentNullException("x")), "ArgumentNullException: x");
  // An exception from outside the Platform kinds gets the generic label, not its own type name.
  EXPECT_EQ(Platform::DescribeException(std::logic_error("plain")), "std::exception: plain");
}

TEST(Exceptions, DerivedKindsAreCaughtAsTheirBase) {
  EXPECT_THROW(throw Platform::ArgumentOutOfRangeException("r"), Platform::ArgumentException);
  EXPECT_THROW(throw Platform::OverflowException("o"), Platform::Exception);
}

}  // namespace

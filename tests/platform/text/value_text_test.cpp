/*
 * Covers the conversion of text to numbers and booleans, and the trimming of text ends. The Parse
 * functions allow surrounding white space and throw on refusal, with separate exception types for
 * malformed and out-of-range integers. TryParseNumber takes only the bare form and answers with an
 * empty optional.
 */
#include "platform/text/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/errors/exceptions.hpp"

namespace {

using Platform::Text::ParseBoolean;
using Platform::Text::ParseDouble;
using Platform::Text::ParseInt32;
using Platform::Text::TryParseNumber;

TEST(ValueText, DoublesInTheInvariantFormat) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"12.5", 12.5},   {" -3 ", -3},   {"+1e3", 1000}, {"1,234.5", 1234.5}, {".5", 0.5},
      {"5.", 5},        {"1E-2", 0.01}, {"0", 0},       {"1e400", INFINITY}, {"-Infinity", -INFINITY},
  };
  // Commas may group digits, and a value too large for a double becomes infinity instead of an
  // error: 1e400 yields INFINITY.
  for (const auto& c : cases) EXPECT_EQ(ParseDouble(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isnan(ParseDouble("NaN")));
}

TEST(ValueText, MalformedDoublesAreFormatErrors) {
  // "inf" is refused although "-Infinity" is read, so a plain strtod would accept too much.
  for (const char* text : {"", " ", "abc", "1.2.3", "1e", "--1", "1 2", "0x10", "1.5e+", ".", "inf"}) {
    EXPECT_THROW(ParseDouble(text), Platform::FormatException) << text;
  }
}

TEST(ValueText, Int32WithSignAndWhiteSpace) {
  EXPECT_EQ(ParseInt32(" 42 "), 42);
  EXPECT_EQ(ParseInt32("+7"), 7);
  EXPECT_EQ(ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(ParseInt32("2147483647"), INT32_MAX);
  // One more than INT32_MAX is well formed, hence an overflow and not a format error.
  EXPECT_THROW(ParseInt32("2147483648"), Platform::OverflowException);
  EXPECT_THROW(ParseInt32("-99999999999"), Platform::OverflowException);
  for (const char* text : {"", "-", "+-1", "1.0", "1,000", "12a", "0x1"}) {
    EXPECT_THROW(ParseInt32(text), Platform::FormatException) << text;
  }
}

TEST(ValueText, TrimEndKeepsTheStart) {
  EXPECT_EQ(Platform::Text::TrimEnd(" a b \n\t"), " a b");
  // The second argument is a set of characters, not a suffix: the mixed run at the end goes, the
  // two inner spaces stay.
  EXPECT_EQ(Platform::Text::TrimEnd("ERROR:  x\n \n", "\n "), "ERROR:  x");
  EXPECT_EQ(Platform::Text::TrimEnd(" \n"), "");
}

TEST(ValueText, NumbersInTheirPlainFormOnly) {
  EXPECT_EQ(TryParseNumber<long long>("-12"), -12);
  EXPECT_EQ(TryParseNumber<std::int64_t>("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(TryParseNumber<double>("1.5e3"), 1500.0);
  for (const char* text : {"", " 1", "1 ", "+1", "1.0", "12a", "9223372036854775808"}) {
    EXPECT_EQ(TryParseNumber<std::int64_t>(text), std::nullopt) << text;
  }
  EXPECT_EQ(TryParseNumber<int>("70000"), 70000);
  // 70000 fits an int but exceeds the 32767 of a 16-bit integer.
  EXPECT_EQ(TryParseNumber<std::int16_t>("70000"), std::nullopt);
}

TEST(ValueText, ErrorsNameTheTextThatWasRefused) {
  const auto message = [](auto parse) -> std::string {
    try {
      parse();
    } catch (const Platform::Exception& error) {
      return error.what();
    }
    // Returned when nothing was thrown, so that the comparison fails instead of passing unnoticed.
    return "no exception";
  };
  EXPECT_EQ(message([] { ParseDouble("12,5x"); }), "'12,5x' is not a number");
  EXPECT_EQ(message([] { ParseInt32("3000000000"); }), "'3000000000' is outside the range of a 32-bit integer");
  EXPECT_EQ(message([] { ParseBoolean("yes"); }), "'yes' is neither true nor false");
}

TEST(ValueText, BooleansInAnyCase) {
  EXPECT_TRUE(ParseBoolean(" TRUE "));
  EXPECT_FALSE(ParseBoolean("False"));
  EXPECT_THROW(ParseBoolean("yes"), Platform::FormatException);
  EXPECT_THROW(ParseBoolean("1"), Platform::FormatException);
}

}  // namespace

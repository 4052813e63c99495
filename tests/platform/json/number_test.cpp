/*
 * Checks that a Number keeps its JSON text and works from the exact decimal value of that text.
 * Numbers come from FromText, the parser, FromInt64 or FromDouble, and are then asked for their
 * text, a double, an integer, equality, order or divisibility. Tables of cases feed the
 * parameterised suites, many of them chosen so that arithmetic on doubles would give a wrong
 * answer. Conversions that cannot give a result yield an empty optional, while bad text and
 * non-finite doubles throw.
 */
#include "platform/json/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace {

using Platform::Json::Number;
using Platform::Json::Parse;

// One text with its expected readings; an empty optional means the value has no result of that
// type.
struct ReadCase {
  std::string text;
  std::optional<double> asDouble;
  std::optional<std::int64_t> asInt64;
  // Tells whether the value is whole, not whether it fits a type: 1e400 is integral although both
  // conversions are empty.
  bool integral;
  // GoogleTest finds this through the argument's type and prints the text in failure messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const ReadCase& value, std::ostream* out) { *out << value.text; }
};

class NumberReading : public testing::TestWithParam<ReadCase> {};

TEST_P(NumberReading, KeepsTextAndWorksOutDoubleAndInteger) {
  const auto& expected = GetParam();
  // Runs the same checks on both ways in, the document parser and FromText, so the two cannot
  // drift apart.
  for (const Number& number : {Parse(expected.text).AsNumber(), Number::FromText(expected.text)}) {
    EXPECT_EQ(number.Text(), expected.text);
    EXPECT_EQ(number.ToDouble(), expected.asDouble);
    EXPECT_EQ(number.ToInt64(), expected.asInt64);
    EXPECT_EQ(number.IsIntegral(), expected.integral);
  }
}

// The edges matter most. 9223372036854775808 is one above the int64 maximum, so it is whole but
// has no integer. 9007199254740993.0 rounds to ...992 as a double yet must give ...993 as an
// integer, so the integer cannot be derived from the double. Too large and too small differ: 1e400
// has no double, while 1.5e-400 becomes 0.0.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberReading,
    testing::Values(ReadCase{"0", 0.0, 0, true}, ReadCase{"42", 42.0, 42, true},
                    ReadCase{"12.5", 12.5, std::nullopt, false}, ReadCase{"1.0", 1.0, 1, true},
                    ReadCase{"1e2", 100.0, 100, true}, ReadCase{"1.5E+1", 15.0, 15, true},
                    ReadCase{"2500e-2", 25.0, 25, true}, ReadCase{"0.0", 0.0, 0, true},
                    ReadCase{"9223372036854775807", 9223372036854775807.0,
                             std::numeric_limits<std::int64_t>::max(), true},
                    ReadCase{"-9223372036854775808", -9223372036854775808.0,
                             std::numeric_limits<std::int64_t>::min(), true},
                    ReadCase{"9223372036854775808", 9223372036854775808.0, std::nullopt, true},
                    ReadCase{"9007199254740993.0", 9007199254740992.0, 9007199254740993, true},
                    ReadCase{"123456789012345678901234567890", 1.2345678901234568e29, std::nullopt, true},
                    ReadCase{"1e400", std::nullopt, std::nullopt, true},
                    ReadCase{"-1e400", std::nullopt, std::nullopt, true},
                    ReadCase{"1.5e-400", 0.0, std::nullopt, false}, ReadCase{"0.1", 0.1, std::nullopt, false},
                    ReadCase{"5e-324", 5e-324, std::nullopt, false}));

TEST(Number, NegativeZeroKeepsItsSign) {
  for (const char* text : {"-0", "-0.0", "-1e-400"}) {
    const auto number = Number::FromText(text);
    ASSERT_TRUE(number.ToDouble().has_value()) << text;
    // Comparing with 0.0 would not notice a lost sign, because -0.0 == 0.0 holds; signbit does.
    // -1e-400 is too small for a double and must still round to the negative zero.
    EXPECT_TRUE(std::signbit(*number.ToDouble())) << text;
    EXPECT_EQ(number.Text(), text);
  }
  EXPECT_EQ(Number::FromText("-0").ToInt64(), 0);
}

TEST(Number, ProgramMadeNumbersUseTheShortestRoundTripText) {
  EXPECT_EQ(Number::FromInt64(-17).Text(), "-17");
  EXPECT_EQ(Number::FromInt64(std::numeric_limits<std::int64_t>::min()).Text(), "-9223372036854775808");
  EXPECT_EQ(Number::FromDouble(0.1).Text(), "0.1");
  EXPECT_EQ(Number::FromDouble(12.5).Text(), "12.5");
  // A whole double is written without a fraction, so 3.0 becomes "3" and reads back as the integer
  // 3.
  EXPECT_EQ(Number::FromDouble(3.0).Text(), "3");
  EXPECT_EQ(Number::FromDouble(3.0).ToInt64(), 3);
  EXPECT_EQ(Number::FromDouble(-0.0).Text(), "-0");
  EXPECT_EQ(Number::FromDouble(1e21).Text(), "1e+21");
  EXPECT_EQ(Number::FromDouble(2.2250738585072014e-308).Text(), "2.2250738585072014e-308");
  // The text must carry enough digits to restore the very same double, so the comparison is exact
  // and not within a tolerance.
  EXPECT_EQ(Number::FromDouble(1.0 / 3).ToDouble(), 1.0 / 3);
  EXPECT_EQ(Number().Text(), "0");
}

TEST(Number, ProgramMadeNumbersMustBeFinite) {
  // JSON has no notation for NaN or infinity, so such a value is refused on creation and cannot
  // turn up later when a document is written.
  EXPECT_THROW(Number::FromDouble(std::numeric_limits<double>::quiet_NaN()),
               Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(Number::FromDouble(std::numeric_limits<double>::infinity()),
               Platform::ArgumentOutOfRangeException);
}

TEST(Number, FromTextAcceptsOnlyTheJsonGrammar) {
  // Blanks may surround a value in a JSON document but are not part of a number, so " 1" and "1 "
  // fail here. The leading zero, the plus sign and the bare point are forms that common C++
  // conversions accept.
  for (const char* text :
       {"", "-", "01", "1.", ".5", "+1", "1e", "1e+", " 1", "1 ", "0x10", "Infinity", "1.5.2"}) {
    EXPECT_THROW(Number::FromText(text), Platform::Json::ParseError) << text;
  }
}

struct EqualityCase {
  std::string left;
  std::string right;
  bool equal;
  friend void PrintTo(const EqualityCase& value, std::ostream* out) {
    *out << value.left << " vs " << value.right;
  }
};

class NumberEquality : public testing::TestWithParam<EqualityCase> {};

TEST_P(NumberEquality, ComparesExactDecimalValues) {
  const auto left = Number::FromText(GetParam().left);
  const auto right = Number::FromText(GetParam().right);
  EXPECT_EQ(left == right, GetParam().equal);
  // Compared both ways round, so that an implementation treating its two operands differently is
  // caught.
  EXPECT_EQ(right == left, GetParam().equal);
}

// Equal values may differ in spelling: 10e-1 is 1, and 1e400 equals 10e399 although neither fits a
// double. Unequal ones may share a double: 0.30000000000000000001 and 0.3 round to the same one,
// and 1e-400 would round to 0, so equality has to be decided on the decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Pairs, NumberEquality,
    testing::Values(EqualityCase{"1", "1.0", true}, EqualityCase{"1", "1e0", true},
                    EqualityCase{"10e-1", "1", true}, EqualityCase{"-0", "0", true},
                    EqualityCase{"0.1", "0.10", true}, EqualityCase{"1e400", "10e399", true},
                    EqualityCase{"100", "1E2", true}, EqualityCase{"1", "2", false},
                    EqualityCase{"1", "-1", false}, EqualityCase{"1e400", "1e401", false},
                    EqualityCase{"1e400", "-1e400", false},
                    EqualityCase{"123456789012345678901234567890", "123456789012345678901234567891", false},
                    EqualityCase{"9007199254740993.0", "9007199254740992.0", false},
                    EqualityCase{"0.30000000000000000001", "0.3", false}, EqualityCase{"1e-400", "0", false},
                    EqualityCase{"12.5", "12.50", true}));

// The first text must be strictly less than the second; equal values belong in EqualityCase.
struct OrderCase {
  std::string smaller;
  std::string larger;
  friend void PrintTo(const OrderCase& value, std::ostream* out) {
    *out << value.smaller << " < " << value.larger;
  }
};

class NumberOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(NumberOrder, FollowsTheExactValues) {
  const auto smaller = Number::FromText(GetParam().smaller);
  const auto larger = Number::FromText(GetParam().larger);
  EXPECT_TRUE(smaller < larger);
  EXPECT_TRUE(larger > smaller);
  EXPECT_TRUE(smaller <= smaller);
  EXPECT_EQ(larger <=> larger, std::strong_ordering::equal);
}

// Among negative values the larger magnitude comes first, so -1e401 is below -1e400. 9.5 before 10
// rules out comparing the texts, where "9" sorts after "1", and 0.12 before 0.123 covers digits
// that run out on one side.
INSTANTIATE_TEST_SUITE_P(
    Pairs, NumberOrder,
    testing::Values(OrderCase{"1", "2"}, OrderCase{"-2", "-1"}, OrderCase{"-1", "0"},
                    OrderCase{"0", "1e-400"}, OrderCase{"-1e-400", "-0"}, OrderCase{"1e400", "1e401"},
                    OrderCase{"-1e401", "-1e400"}, OrderCase{"1.7976931348623157e308", "1e400"},
                    OrderCase{"-1e400", "-1.7976931348623157e308"},
                    OrderCase{"9007199254740992.0", "9007199254740993"},
                    OrderCase{"123456789012345678901234567890", "123456789012345678901234567891"},
                    OrderCase{"0.12", "0.123"}, OrderCase{"0.3", "0.30000000000000000001"},
                    OrderCase{"9.5", "10"}, OrderCase{"99e-2", "1"}));

TEST(Number, ProgramMadeAndParsedNumbersCompareByValue) {
  EXPECT_EQ(Number::FromDouble(0.5), Number::FromText("0.50"));
  EXPECT_EQ(Number::FromInt64(7), Number::FromText("7.0"));
  EXPECT_NE(Number::FromDouble(0.1), Number::FromText("0.2"));
}

// Uses 32 characters, more than an int64 or a double could give back, so the text itself has to
// survive each copy and move.
TEST(Number, CopiesAndMovesKeepLongTexts) {
  const auto original = Number::FromText("123456789012345678901234567890.5");
  Number copy = original;
  EXPECT_EQ(copy.Text(), original.Text());
  Number moved = std::move(copy);
  EXPECT_EQ(moved.Text(), original.Text());
  copy = moved;
  // Overwrites the source of the previous copy. The text in copy must stay as it was, so the two
  // objects may not share storage that an assignment changes.
  moved = Number::FromInt64(5);
  EXPECT_EQ(copy.Text(), original.Text());
  EXPECT_EQ(moved.Text(), "5");
}

}  // namespace

// The third member says whether value divided by divisor is a whole number.
struct MultipleCase {
  const char* value;
  const char* divisor;
  bool multiple;
};

TEST(Number, IsMultipleOfDecidesOnTheExactDecimals) {
  // 12345678.001 / 0.01 is 1234567800.1, so it is no multiple, while 0.3 / 0.1 is exactly 3
  // although doubles leave a remainder. The int64 minimum divided by -1 would overflow in int64.
  // 1e999999999 must be decided without writing out its digits: a power of ten with at least four
  // zeros is divisible by 16, and none is by 7. Zero is a multiple of 7.25, but nothing is a
  // multiple of zero.
  const MultipleCase cases[] = {
      {"1000000001", "2", false},
      {"-9223372036854775808", "-1", true},
      {"12345678.001", "0.01", false},
      {"12345678.01", "0.01", true},
      {"0.3", "0.1", true},
      {"1.000000000001", "1", false},
      {"1e400", "5", true},
      {"1e400", "3", false},
      {"1e999999999", "16", true},
      {"1e999999999", "7", false},
      {"3.5", "1e-400", true},
      {"1e-400", "1e-399", false},
      {"0", "7.25", true},
      {"5", "0", false},
      {"246913578024691357802469135780", "123456789012345678901234567890", true},
      {"246913578024691357802469135781", "123456789012345678901234567890", false},
      {"98765431209876543120.984000000012345678901234567890123", "0.000000000012345678901234567890123", true},
      {"98765431209876543120.984000000012345678901234567890124", "0.000000000012345678901234567890123", false},
  };
  for (const auto& c : cases) {
    // The result is an optional, and an empty one equals neither true nor false, so giving up on
    // one of these cases fails the test too.
    EXPECT_EQ(Number::FromText(c.value).IsMultipleOf(Number::FromText(c.divisor)), c.multiple)
        << c.value << " / " << c.divisor;
  }
}

TEST(Number, IsMultipleOfGivesUpBeyondABoundedAmountOfWork) {
  // A divisor of 1000 digits against a value of 1,000,001 digits is more work than the method
  // accepts, so it returns an empty optional instead of an answer.
  const std::string divisor = "3" + std::string(999, '1');
  const std::string value = "7" + std::string(1'000'000, '3');
  EXPECT_EQ(Number::FromText(value).IsMultipleOf(Number::FromText(divisor)), std::nullopt);
  // The same long value with a one-digit divisor still gets an answer, so length alone is not the
  // limit. Its digits add up to 7 + 3,000,000 = 3,000,007, which leaves 1 when divided by 3, hence
  // false.
  EXPECT_EQ(Number::FromText(value).IsMultipleOf(Number::FromText("3")), false);
}

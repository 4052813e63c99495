/*
 * Checks date and time values that count ticks of 100 nanoseconds from the start of year one,
 * together with the parsers and writers around them. Tables of texts feed parameterised tests for
 * writing, reading and rejecting; the rest covers range limits, calendar arithmetic, Unix time and
 * zone conversion. Tests that depend on local time first set the process time zone through a
 * scoped helper, which must stay alive until their last conversion.
 */
#include "platform/datetime/date_time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/errors/exceptions.hpp"

namespace {

using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::DateTimeOffset;

// Central European rules written as a POSIX TZ string, so the tests need no time-zone database.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Sets the time zone of the process for one scope and puts the former one back, also when an
// assertion leaves the test early. The environment is shared by the whole process, so tests using
// it must not run in parallel threads.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copied into a string at once, because setenv may invalidate the pointer that getenv
    // returned. The optional keeps "was not set" apart from "was set to an empty text".
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    // The C library caches the zone, so tzset makes it read the changed variable.
    tzset();
  }
  ~LocalZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// Adds the fraction separately, since the constructor takes whole seconds. There are 10,000,000
// ticks to a second, so 5'000'000 means half a second.
DateTime At(int year, int month, int day, int hour, int minute, int second, std::int64_t subsecondTicks,
            DateTimeKind kind) {
  return DateTime(year, month, day, hour, minute, second, kind).AddTicks(subsecondTicks);
}

struct WriterCase {
  DateTime value;
  std::string_view text;
};

class DateTimeWriter : public testing::TestWithParam<WriterCase> {};

TEST_P(DateTimeWriter, WritesIsoTextWithTrimmedFractionAndKindSuffix) {
  // Parameters are built before any test body runs, so the zone has to be in force when ToString
  // is called, not when the value is made.
  LocalZone zone(kCentralEurope);
  EXPECT_EQ(GetParam().value.ToString(), GetParam().text);
}

// Fractions have up to seven digits without trailing zeros: 1'234'500 ticks print as .12345 and a
// single tick as .0000001. Utc ends in "Z", Local in the offset valid on that date, and
// Unspecified in nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeWriter,
    testing::Values(
        WriterCase{At(2024, 3, 5, 10, 20, 30, 0, DateTimeKind::Utc), "2024-03-05T10:20:30Z"},
        WriterCase{At(2024, 3, 5, 10, 20, 30, 1'234'500, DateTimeKind::Utc), "2024-03-05T10:20:30.12345Z"},
        WriterCase{At(2024, 3, 5, 10, 20, 30, 1'234'567, DateTimeKind::Utc), "2024-03-05T10:20:30.1234567Z"},
        WriterCase{At(2024, 3, 5, 10, 20, 30, 1, DateTimeKind::Utc), "2024-03-05T10:20:30.0000001Z"},
        WriterCase{At(2024, 3, 5, 10, 20, 30, 5'000'000, DateTimeKind::Unspecified), "2024-03-05T10:20:30.5"},
        WriterCase{At(2024, 1, 15, 8, 0, 0, 0, DateTimeKind::Local), "2024-01-15T08:00:00+01:00"},
        WriterCase{At(2024, 7, 15, 8, 0, 0, 0, DateTimeKind::Local), "2024-07-15T08:00:00+02:00"},
        WriterCase{DateTime::MinValue(), "0001-01-01T00:00:00"},
        WriterCase{DateTime::MaxValue().SpecifyKind(DateTimeKind::Utc), "9999-12-31T23:59:59.9999999Z"},
        WriterCase{At(999, 12, 31, 23, 59, 59, 0, DateTimeKind::Unspecified), "0999-12-31T23:59:59"}));

TEST(DateTimeWriter, WritesNegativeOffsetsOfTheLocalZone) {
  // POSIX zone strings count hours west of Greenwich as positive, so "3:30" means three and a half
  // hours behind UTC. The name in angle brackets is only a label.
  LocalZone zone("<-0330>3:30");
  EXPECT_EQ(At(2024, 1, 1, 0, 0, 0, 0, DateTimeKind::Local).ToString(), "2024-01-01T00:00:00-03:30");
}

struct OffsetCase {
  std::string_view text;
  std::string_view utc;
  int offsetMinutes;
};

class DateTimeOffsetParser : public testing::TestWithParam<OffsetCase> {};

TEST_P(DateTimeOffsetParser, ReadsTheInstantAndItsOffset) {
  // Texts without an offset are read as local time, so the expected values of those cases depend
  // on this zone.
  LocalZone zone(kCentralEurope);
  const auto& param = GetParam();
  const auto parsed = DateTimeOffset::Parse(param.text);
  EXPECT_EQ(parsed.UtcDateTime().ToString(), param.utc) << param.text;
  EXPECT_EQ(parsed.OffsetMinutes(), param.offsetMinutes) << param.text;
}

// Digits past the seventh are rounded: .123456789 becomes .1234568, and .99999995 carries over
// into the next year. A date without an offset takes the local one, so midnight on 5 July is 22:00
// UTC the day before. In the slash form that ends in the year, the month comes first.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeOffsetParser,
    testing::Values(OffsetCase{"2024-03-05T10:20:30Z", "2024-03-05T10:20:30Z", 0},
                    OffsetCase{"2024-03-05t10:20:30z", "2024-03-05T10:20:30Z", 0},
                    OffsetCase{"2024-03-05T10:20:30.1234567+02:00", "2024-03-05T08:20:30.1234567Z", 120},
                    OffsetCase{"2024-03-05T10:20:30.123456789-0530", "2024-03-05T15:50:30.1234568Z", -330},
                    OffsetCase{"2024-12-31T23:59:59.99999995Z", "2025-01-01T00:00:00Z", 0},
                    OffsetCase{"2024-03-05 10:20:30 +01", "2024-03-05T09:20:30Z", 60},
                    OffsetCase{"  2024-03-05T10:20  ", "2024-03-05T09:20:00Z", 60},
                    OffsetCase{"2024-07-05T10:20:30", "2024-07-05T08:20:30Z", 120},
                    OffsetCase{"2024-07-05", "2024-07-04T22:00:00Z", 120},
                    OffsetCase{"2024/7/5 9:05:00", "2024-07-05T07:05:00Z", 120},
                    OffsetCase{"07/05/2024 10:20:30", "2024-07-05T08:20:30Z", 120},
                    OffsetCase{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z", 0},
                    OffsetCase{"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z", 0},
                    OffsetCase{"0001-01-01T00:00:00-14:00", "0001-01-01T14:00:00Z", -840}));

class DateTimeRejectedText : public testing::TestWithParam<std::string_view> {};

// Both types must refuse the same texts, by an empty result from TryParse and by an exception from
// Parse.
TEST_P(DateTimeRejectedText, FailsWithFormatError) {
  const auto text = GetParam();
  EXPECT_FALSE(DateTimeOffset::TryParse(text).has_value()) << text;
  EXPECT_FALSE(DateTime::TryParse(text).has_value()) << text;
  EXPECT_THROW(DateTimeOffset::Parse(text), Platform::FormatException) << text;
  EXPECT_THROW(DateTime::Parse(text), Platform::FormatException) << text;
}

// Some of these are well formed but leave the range: +01:00 on the first day of year one lies
// before the smallest instant, and .99999999 at the end of 9999 rounds past the largest. Offsets
// end at 14 hours, and 1900 was no leap year although divisible by four.
INSTANTIATE_TEST_SUITE_P(
    Malformed, DateTimeRejectedText,
    testing::Values("", "   ", "abc", "2024", "2024-03", "2024-13-01", "2024-00-10", "2024-02-30",
                    "2023-02-29", "1900-02-29", "0000-01-01", "2024-01-01T25:00", "2024-01-01T10:60",
                    "2024-01-01T10:00:61", "2024-01-01T10", "2024-01-01T10:00:00.",
                    "2024-01-01T10:00:00+15:00", "2024-01-01T10:00:00+01:60", "2024-01-01T10:00:00+1",
                    "2024-01-01T10:00:00Zjunk", "2024-01-01T", "0001-01-01T00:00:00+01:00",
                    "9999-12-31T23:59:59-01:00", "9999-12-31T23:59:59.99999999Z", "12/31/24", "12-31-2024",
                    "2024-01-01T10:00:00 Z x", "2024-01-01\xff", "2024-01-01T10:00:00.5e3"));

TEST(DateTimeParser, TextWithOffsetBecomesLocalTimeAndTextWithoutStaysUnspecified) {
  LocalZone zone(kCentralEurope);
  // The instant is converted to the local zone and not kept in UTC: 10:20:30Z becomes 12:20:30 in
  // July.
  const auto withZone = DateTime::Parse("2024-07-05T10:20:30Z");
  EXPECT_EQ(withZone.Kind(), DateTimeKind::Local);
  EXPECT_EQ(withZone.ToString(), "2024-07-05T12:20:30+02:00");
  const auto withoutZone = DateTime::Parse("2024-07-05T10:20:30.25");
  EXPECT_EQ(withoutZone.Kind(), DateTimeKind::Unspecified);
  EXPECT_EQ(withoutZone.ToString(), "2024-07-05T10:20:30.25");
}

TEST(DateTime, SmallestValueIsMidnightOfTheFirstDayOfYearOne) {
  const DateTime smallest;
  EXPECT_EQ(smallest.Ticks(), 0);
  EXPECT_EQ(smallest, DateTime::MinValue());
  EXPECT_EQ(smallest, DateTime(1, 1, 1));
  EXPECT_EQ(smallest.Kind(), DateTimeKind::Unspecified);
}

TEST(DateTime, CalendarFieldsRoundTripThroughTicksOverFourCenturies) {
  // The Gregorian calendar repeats after 146'097 days, which is 400 years. The range runs from
  // 1999 to 2399 and so includes the leap year 2000 and the common years 2100, 2200 and 2300.
  // Steps of 13 days keep the loop short while still visiting every month.
  for (std::int64_t day = 730'000; day < 730'000 + 146'097; day += 13) {
    // 45'296 seconds are 12:34:56, so hour, minute and second all differ and a mix-up would show.
    const DateTime value(day * DateTime::kTicksPerDay + 45'296 * DateTime::kTicksPerSecond);
    const DateTime rebuilt(value.Year(), value.Month(), value.Day(), value.Hour(), value.Minute(),
                           value.Second());
    ASSERT_EQ(rebuilt, value) << value.ToString();
  }
}

TEST(DateTime, RefusesValuesOutsideItsRange) {
  EXPECT_THROW(DateTime(-1), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(DateTime::kMaxTicks + 1), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime(2023, 2, 29), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime::MaxValue().AddTicks(1), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(DateTime::MinValue().AddTicks(-1), Platform::ArgumentOutOfRangeException);
  // Midnight of the first day at one hour ahead of UTC would be an instant before the smallest
  // value, so the offset counts in the range check as well.
  EXPECT_THROW(DateTimeOffset(DateTime::MinValue(), 60), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(DateTimeOffset(DateTime(2024, 1, 1), 15 * 60), Platform::ArgumentOutOfRangeException);
}

TEST(DateTime, ConvertsUnixMicrosecondsBothWays) {
  const auto value = DateTime::FromUnixMicroseconds(1'709'634'030'123'456);
  EXPECT_EQ(value.ToString(), "2024-03-05T10:20:30.123456Z");
  EXPECT_EQ(value.ToUnixMicroseconds(), 1'709'634'030'123'456);
  // The smallest value in Unix time. The left side is Utc and the right side Unspecified, so
  // equality compares ticks and ignores the kind.
  EXPECT_EQ(DateTime::FromUnixMicroseconds(-62'135'596'800'000'000), DateTime::MinValue());
  // Five ticks are half a microsecond, so the exact result is -999,999.5. It is rounded down to
  // -1,000,000; cutting off toward zero would give -999,999.
  EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59).AddTicks(5).ToUnixMicroseconds(), -1'000'000);
  EXPECT_THROW(DateTime::FromUnixMicroseconds(-62'135'596'800'000'001),
               Platform::ArgumentOutOfRangeException);
}

TEST(DateTime, ConvertsBetweenUtcAndLocalTimeAcrossSummerTime) {
  LocalZone zone(kCentralEurope);
  const auto winter = DateTime(2024, 1, 15, 12, 0, 0, DateTimeKind::Utc).ToLocalTime();
  EXPECT_EQ(winter.ToString(), "2024-01-15T13:00:00+01:00");
  const auto summer = DateTime(2024, 7, 15, 12, 0, 0, DateTimeKind::Utc).ToLocalTime();
  EXPECT_EQ(summer.ToString(), "2024-07-15T14:00:00+02:00");
  EXPECT_EQ(summer.ToUniversalTime().ToString(), "2024-07-15T12:00:00Z");
  // A value of unspecified kind is treated as local time here, so 14:00 in summer becomes 12:00
  // UTC.
  EXPECT_EQ(DateTime(2024, 7, 15, 14, 0, 0).ToUniversalTime().ToString(), "2024-07-15T12:00:00Z");
}

TEST(DateTime, UtcNowIsUtcAndRoundTripsThroughItsText) {
  const auto now = DateTime::UtcNow();
  EXPECT_EQ(now.Kind(), DateTimeKind::Utc);
  EXPECT_GE(now.Year(), 2024);
  // Holds to the last tick, because the text carries all seven digits of the fraction.
  EXPECT_EQ(DateTimeOffset::Parse(now.ToString()).UtcDateTime(), now);
}

TEST(DateTimeOffset, WritesItsOwnOffsetAndComparesInstants) {
  const auto a = DateTimeOffset::Parse("2024-03-05T10:20:30.5+02:00");
  const auto b = DateTimeOffset::Parse("2024-03-05T08:20:30.5Z");
  EXPECT_EQ(a.ToString(), "2024-03-05T10:20:30.5+02:00");
  // An offset of zero is written as "+00:00" here, while a Utc DateTime writes "Z".
  EXPECT_EQ(b.ToString(), "2024-03-05T08:20:30.5+00:00");
  // Equality looks at the instant alone: 10:20:30.5 at +02:00 and 08:20:30.5 at UTC are the same
  // moment.
  EXPECT_EQ(a, b);
  // Without the half second this is earlier than b, although its clock time reads two hours later.
  EXPECT_LT(DateTimeOffset::Parse("2024-03-05T10:20:30+02:00"), b);
  EXPECT_EQ(DateTimeOffset::FromDateTime(DateTime(2024, 3, 5, 8, 0, 0, DateTimeKind::Utc)).OffsetMinutes(),
            0);
}

}  // namespace

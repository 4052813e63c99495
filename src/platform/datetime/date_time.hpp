#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

/// A date and time of the proleptic Gregorian calendar between 0001-01-01 and 9999-12-31, in ticks of
/// 100 nanoseconds, with the kind that says how to read it. Equality and ordering compare the ticks
/// only, whatever the kinds.
class DateTime {
 public:
  static constexpr std::int64_t kTicksPerMicrosecond = 10;
  static constexpr std::int64_t kTicksPerMillisecond = 10'000;
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;
  static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
  static constexpr std::int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
  static constexpr std::int64_t kMaxTicks = 3'652'059 * kTicksPerDay - 1;
  static constexpr std::int64_t kUnixEpochTicks = 719'162 * kTicksPerDay;

  /// The smallest value: midnight of 1 January of year 1, unspecified kind.
  constexpr DateTime() noexcept = default;
  /// Throws ArgumentOutOfRangeException when `ticks` lies outside [0, kMaxTicks].
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  /// Throws ArgumentOutOfRangeException for a field outside its range or a day the month lacks.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);

  static constexpr DateTime MinValue() noexcept { return DateTime(); }
  static DateTime MaxValue() { return DateTime(kMaxTicks); }
  static DateTime UtcNow();
  static DateTime Now();
  static DateTime FromUnixMicroseconds(std::int64_t microseconds, DateTimeKind kind = DateTimeKind::Utc);

  /// General conversion of a text: ISO 8601 dates and times ("2024-03-05", "2024-03-05T10:20:30.5",
  /// a space instead of "T", "Z" or an offset such as "+01:00") and the invariant culture's
  /// "MM/dd/yyyy HH:mm:ss", surrounded by optional white space. A text with "Z" or an offset is
  /// converted to local time (kind Local); one without is of unspecified kind. Throws FormatException.
  static DateTime Parse(std::string_view text);
  static std::optional<DateTime> TryParse(std::string_view text) noexcept;

  constexpr std::int64_t Ticks() const noexcept { return ticks_; }
  constexpr DateTimeKind Kind() const noexcept { return kind_; }
  int Year() const noexcept;
  int Month() const noexcept;
  int Day() const noexcept;
  int Hour() const noexcept { return static_cast<int>(ticks_ / (60 * kTicksPerMinute) % 24); }
  int Minute() const noexcept { return static_cast<int>(ticks_ / kTicksPerMinute % 60); }
  int Second() const noexcept { return static_cast<int>(ticks_ / kTicksPerSecond % 60); }
  /// Ticks past the whole second.
  std::int64_t SubsecondTicks() const noexcept { return ticks_ % kTicksPerSecond; }

  std::int64_t ToUnixMicroseconds() const noexcept;
  /// Throws ArgumentOutOfRangeException when the result leaves the range.
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime SpecifyKind(DateTimeKind kind) const noexcept { return DateTime(ticks_, kind, Unchecked{}); }
  /// Local values are converted with the process's time zone; an unspecified value counts as local.
  DateTime ToUniversalTime() const;
  /// Unspecified values count as UTC.
  DateTime ToLocalTime() const;

  /// ISO 8601: "yyyy-MM-ddTHH:mm:ss", a fraction of up to seven digits without trailing zeros (none
  /// when zero), then "Z" for UTC, the local offset ("+01:00") for local, nothing for unspecified.
  std::string ToString() const;
  void AppendTo(std::string& out) const;

  friend constexpr bool operator==(DateTime a, DateTime b) noexcept { return a.ticks_ == b.ticks_; }
  friend constexpr std::strong_ordering operator<=>(DateTime a, DateTime b) noexcept {
    return a.ticks_ <=> b.ticks_;
  }

 private:
  struct Unchecked {};
  constexpr DateTime(std::int64_t ticks, DateTimeKind kind, Unchecked) noexcept
      : ticks_(ticks), kind_(kind) {}
  friend class DateTimeOffset;

  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

/// A wall-clock date and time with its offset from UTC (at most 14 hours either way). Equality and
/// ordering compare the instants.
class DateTimeOffset {
 public:
  /// Throws ArgumentOutOfRangeException when the offset or the instant is out of range.
  DateTimeOffset(DateTime wallClock, int offsetMinutes);

  /// A UTC value keeps offset 0; any other value takes the local offset in force at that time.
  static DateTimeOffset FromDateTime(DateTime value);

  /// The texts of DateTime::Parse; a text without "Z" or an offset takes the offset of the local
  /// time zone at that date and time. Throws FormatException.
  static DateTimeOffset Parse(std::string_view text);
  static std::optional<DateTimeOffset> TryParse(std::string_view text) noexcept;

  /// The wall-clock value, of unspecified kind.
  DateTime WallClock() const noexcept { return wallClock_; }
  DateTime UtcDateTime() const noexcept;
  int OffsetMinutes() const noexcept { return offsetMinutes_; }

  /// ISO 8601 as DateTime writes it, then the offset ("+00:00" for UTC).
  std::string ToString() const;

  friend bool operator==(const DateTimeOffset& a, const DateTimeOffset& b) noexcept {
    return a.UtcDateTime() == b.UtcDateTime();
  }
  friend std::strong_ordering operator<=>(const DateTimeOffset& a, const DateTimeOffset& b) noexcept {
    return a.UtcDateTime() <=> b.UtcDateTime();
  }

 private:
  DateTime wallClock_;
  int offsetMinutes_ = 0;
};

}  // namespace Platform

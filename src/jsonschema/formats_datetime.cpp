/*
 * Checks dates, times, date-times and durations by fixed positions and a forward scan, without
 * building any calendar value. The public functions delegate to helpers: a date-time is split at
 * its 'T' and each half goes to the same helper that serves the standalone date or time. Number
 * fields come from ReadDigits, whose -1 for a bad field is caught by the range checks that follow.
 */
#include <cstddef>
#include <string_view>

#include "jsonschema/formats_internal.hpp"

namespace JsonSchema::Formats {
namespace {

// Reads exactly `count` ASCII digits at `pos` as a number; -1 when any of them is not a digit.
int ReadDigits(std::string_view text, std::size_t pos, std::size_t count) noexcept {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!IsDigit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsLeapYear(int year) noexcept {
  // Century years need the last test: 1900 is not a leap year, 2000 is.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already lie in 1 to 12, as it indexes the table.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

constexpr std::size_t kDateLength = 10;

bool IsFullDate(std::string_view text) noexcept {
  if (text.size() != kDateLength || text[4] != '-' || text[7] != '-') return false;
  const int year = ReadDigits(text, 0, 4);
  const int month = ReadDigits(text, 5, 2);
  const int day = ReadDigits(text, 8, 2);
  // The order matters: the month range is tested before DaysInMonth uses the month as an index.
  return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// partial-time time-offset of RFC 3339; a leap second is valid only where it falls on 23:59 UTC.
bool IsFullTime(std::string_view text) noexcept {
  // The shortest form, "HH:MM:SSZ", has nine characters, which also makes the read at index 8
  // below valid.
  if (text.size() < 9 || text[2] != ':' || text[5] != ':') return false;
  const int hour = ReadDigits(text, 0, 2);
  const int minute = ReadDigits(text, 3, 2);
  const int second = ReadDigits(text, 6, 2);
  // Second 60 passes here for now; it is settled once the offset is known.
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
  std::size_t pos = 8;
  if (text[pos] == '.') {
    const std::size_t fractionStart = ++pos;
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    // A dot needs at least one digit after it.
    if (pos == fractionStart) return false;
  }
  if (pos >= text.size()) return false;
  int offsetMinutes = 0;
  if (text[pos] == 'Z' || text[pos] == 'z') {
    if (pos + 1 != text.size()) return false;
  } else if (text[pos] == '+' || text[pos] == '-') {
    // A numeric offset is exactly six characters, as in "+01:00", and must end the text.
    if (text.size() - pos != 6 || text[pos + 3] != ':') return false;
    const int offsetHour = ReadDigits(text, pos + 1, 2);
    const int offsetMinute = ReadDigits(text, pos + 4, 2);
    if (offsetHour < 0 || offsetHour > 23 || offsetMinute < 0 || offsetMinute > 59) return false;
    offsetMinutes = (text[pos] == '+' ? 1 : -1) * (offsetHour * 60 + offsetMinute);
  } else {
    return false;
  }
  if (second == 60) {
    constexpr int kMinutesPerDay = 24 * 60;
    // Subtracting the offset gives UTC, and the double modulo keeps the result in range. For
    // 00:59:60+01:00 it is 59 - 60 = -1, wrapped to 1439, which is 23:59, so the leap second is
    // accepted.
    const int utcMinutes =
        ((hour * 60 + minute - offsetMinutes) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
    if (utcMinutes != 23 * 60 + 59) return false;
  }
  return true;
}

// One run of ISO 8601 duration components in the order their units are listed; each unit at most
// once, the units taken must follow each other (Y M D, not Y D), and every number has its unit.
bool ReadDurationComponents(std::string_view text, std::size_t& pos, std::string_view units) noexcept {
  std::size_t nextUnit = 0;
  bool first = true;
  while (pos < text.size() && IsDigit(text[pos])) {
    while (pos < text.size() && IsDigit(text[pos])) ++pos;
    if (pos == text.size()) return false;
    const std::size_t unit = units.find(text[pos]);
    // With "YMD", "1Y2D" fails because D is unit 2 while unit 1 is expected, but "2D" passes since
    // the first component may start at any unit.
    if (unit == std::string_view::npos || unit < nextUnit || (!first && unit != nextUnit)) return false;
    nextUnit = unit + 1;
    first = false;
    ++pos;
  }
  // A run without components fails, so "P1YT" is invalid.
  return !first;
}

}  // namespace

bool IsDate(std::string_view text) noexcept {
  return IsFullDate(text);
}

bool IsTime(std::string_view text) noexcept {
  return IsFullTime(text);
}

bool IsDateTime(std::string_view text) noexcept {
  if (text.size() <= kDateLength || (text[kDateLength] != 'T' && text[kDateLength] != 't')) return false;
  return IsFullDate(text.substr(0, kDateLength)) && IsFullTime(text.substr(kDateLength + 1));
}

bool IsDuration(std::string_view text) noexcept {
  if (text.size() < 3 || text[0] != 'P') return false;
  std::size_t pos = 1;
  if (text[pos] != 'T') {
    std::size_t weekEnd = pos;
    while (weekEnd < text.size() && IsDigit(text[weekEnd])) ++weekEnd;
    // Weeks stand alone: "P2W" ends here, while "P1Y2W" fails below because W is not among the
    // units.
    if (weekEnd > pos && weekEnd + 1 == text.size() && text[weekEnd] == 'W') return true;
    if (!ReadDurationComponents(text, pos, "YMD")) return false;
    if (pos == text.size()) return true;
  }
  // `pos` is inside the text here, since a date part that used it up has already returned.
  if (text[pos] != 'T') return false;
  ++pos;
  return ReadDurationComponents(text, pos, "HMS") && pos == text.size();
}

}  // namespace JsonSchema::Formats

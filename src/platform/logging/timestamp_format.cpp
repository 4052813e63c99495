/*
 * Renders a time point as text by following a .NET style pattern. The time is first split into
 * calendar fields, a UTC offset and a sub-second part; the pattern is then read from left to
 * right, where a run of one specifier letter writes one field in a width set by the run's length.
 * The public functions differ in the zone used and in how the pattern is chosen. Both append to
 * the caller's string and keep what it already holds.
 */
#include "platform/logging/timestamp_format.hpp"

#include <fmt/format.h>

#include <array>
#include <ctime>

namespace Platform::Logging {
namespace {

// Indexed by tm_wday, which counts from 0 for Sunday, so the order must not change.
constexpr std::array<std::string_view, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Indexed by tm_mon, which counts from 0 for January.
constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

struct BrokenDownTime {
  std::tm Calendar{};
  long OffsetSeconds = 0;
  long Ticks = 0;  // hundreds of nanoseconds within the second
};

BrokenDownTime BreakDown(std::chrono::system_clock::time_point time, bool utc) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so the remainder is never negative. A time 0.25 s before the
  // epoch gives second -1 and 7500000 ticks.
  const auto seconds = floor<std::chrono::seconds>(time);
  BrokenDownTime result;
  result.Ticks = static_cast<long>(duration_cast<nanoseconds>(time - seconds).count() / 100);
  const std::time_t whole = system_clock::to_time_t(seconds);
  if (utc) {
    gmtime_r(&whole, &result.Calendar);
  } else {
    localtime_r(&whole, &result.Calendar);
    // Seconds east of UTC in force at that moment, daylight saving included. In the UTC branch the
    // offset keeps its initial 0.
    result.OffsetSeconds = result.Calendar.tm_gmtoff;
  }
  return result;
}

// Counts how often the character at `position` repeats from there on. For a position inside the
// format the result is at least 1, so the caller's loop moves forward.
std::size_t RunLength(std::string_view format, std::size_t position) {
  std::size_t end = position;
  while (end < format.size() && format[end] == format[position]) ++end;
  return end - position;
}

// The width only pads and never cuts: 7 in two digits gives "07", but 2024 in two digits stays
// "2024". Callers that want fewer digits must reduce the value first.
void AppendNumber(std::string& out, long value, std::size_t minimumDigits) {
  fmt::format_to(std::back_inserter(out), "{:0{}}", value, minimumDigits);
}

// One or two letters give the number, three the abbreviated name, more the full name.
void AppendNumberOrName(std::string& out, long number, std::string_view name, std::size_t count) {
  if (count <= 2) {
    AppendNumber(out, number, count);
  } else {
    out.append(count == 3 ? name.substr(0, 3) : name);
  }
}

// The sign is taken off first so that the divisions work on a positive number. An offset of -12600
// gives 3 hours and 30 minutes: "-3" for count 1, "-03" for count 2 and "-03:30" for more.
void AppendOffset(std::string& out, long offsetSeconds, std::size_t count) {
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const long magnitude = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  const long hours = magnitude / 3600;
  const long minutes = magnitude % 3600 / 60;
  out.push_back(sign);
  if (count == 1) {
    fmt::format_to(std::back_inserter(out), "{}", hours);
  } else if (count == 2) {
    AppendNumber(out, hours, 2);
  } else {
    fmt::format_to(std::back_inserter(out), "{:02}:{:02}", hours, minutes);
  }
}

// Pads to seven digits and then cuts from the right, so the fraction is truncated, not rounded.
// 56789 ticks become "0056789", and three digits of that are "005". With `trimZeros`, 1200000
// ticks give "12" and 0 ticks give nothing.
void AppendFraction(std::string& out, long ticks, std::size_t digits, bool trimZeros) {
  std::string all = fmt::format("{:07}", ticks).substr(0, digits);
  if (trimZeros) {
    while (!all.empty() && all.back() == '0') all.pop_back();
  }
  out.append(all);
}

void FormatCustom(const BrokenDownTime& t, std::string_view format, std::string& out) {
  const std::tm& c = t.Calendar;
  std::size_t i = 0;
  while (i < format.size()) {
    const char ch = format[i];
    const std::size_t count = RunLength(format, i);
    switch (ch) {
      case 'y': {
        const long year = c.tm_year + 1900;
        // Short forms keep the last two digits of the year: 2024 gives "24".
        if (count <= 2) {
          AppendNumber(out, year % 100, count);
        } else {
          AppendNumber(out, year, count);
        }
        i += count;
        break;
      }
      case 'M':
        AppendNumberOrName(out, c.tm_mon + 1, kMonthNames[static_cast<std::size_t>(c.tm_mon)], count);
        i += count;
        break;
      case 'd':
        AppendNumberOrName(out, c.tm_mday, kDayNames[static_cast<std::size_t>(c.tm_wday)], count);
        i += count;
        break;
      case 'H':
        AppendNumber(out, c.tm_hour, std::min<std::size_t>(count, 2));
        i += count;
        break;
      case 'h':
        // Maps the 24-hour clock to 1 to 12: hours 0 and 12 both give 12, and 15 gives 3.
        AppendNumber(out, c.tm_hour % 12 == 0 ? 12 : c.tm_hour % 12, std::min<std::size_t>(count, 2));
        i += count;
        break;
      case 'm':
        AppendNumber(out, c.tm_min, std::min<std::size_t>(count, 2));
        i += count;
        break;
      case 's':
        AppendNumber(out, c.tm_sec, std::min<std::size_t>(count, 2));
        i += count;
        break;
      case 'f':
      case 'F':
        AppendFraction(out, t.Ticks, std::min<std::size_t>(count, 7), ch == 'F');
        i += count;
        break;
      case 't':
        out.append(std::string_view(c.tm_hour < 12 ? "AM" : "PM").substr(0, count == 1 ? 1 : 2));
        i += count;
        break;
      case 'z':
        AppendOffset(out, t.OffsetSeconds, std::min<std::size_t>(count, 3));
        i += count;
        break;
      case 'K':
        AppendOffset(out, t.OffsetSeconds, 3);
        // Takes one character, not the whole run, so each K writes the offset again.
        i += 1;
        break;
      case '\'':
      case '"': {
        const std::size_t close = format.find(ch, i + 1);
        // A quote that is never closed runs to the end of the format. `i` then lands one past the
        // end, which still stops the loop.
        const std::size_t end = close == std::string_view::npos ? format.size() : close;
        out.append(format.substr(i + 1, end - i - 1));
        i = end + 1;
        break;
      }
      case '\\':
        if (i + 1 < format.size()) out.push_back(format[i + 1]);
        i += 2;
        break;
      // Writes nothing itself. It lets a single letter be used as a custom specifier: "s" alone
      // selects the sortable form in FormatTimestamp, while "%s" gets here and writes just the
      // seconds.
      case '%':
        i += 1;
        break;
      default:
        // Other characters stand for themselves, which is why the T and the colons in the built-in
        // patterns need no quotes.
        out.push_back(ch);
        i += 1;
    }
  }
}

}  // namespace

void FormatTimestamp(std::chrono::system_clock::time_point time, std::string_view format, std::string& out) {
  const BrokenDownTime local = BreakDown(time, false);
  if (format.empty()) {
    FormatCustom(local, "MM/dd/yyyy HH:mm:ss zzz", out);
  } else if (format == "o" || format == "O") {
    FormatCustom(local, "yyyy-MM-ddTHH:mm:ss.fffffffzzz", out);
  } else if (format == "s") {
    FormatCustom(local, "yyyy-MM-ddTHH:mm:ss", out);
  } else {
    FormatCustom(local, format, out);
  }
}

void FormatUtcRoundTrip(std::chrono::system_clock::time_point time, std::string& out) {
  FormatCustom(BreakDown(time, true), "yyyy-MM-ddTHH:mm:ss.fffffff'Z'", out);
}

}  // namespace Platform::Logging

/*
 * Converts between calendar fields, ISO-like text and a count of 100-nanosecond ticks since
 * midnight of 0001-01-01. Going in, text passes through a cursor-based reader to fields and then
 * to ticks; going out, ticks are split back into fields and appended digit by digit. Range checks
 * come first, in the throwing constructors and in the parser, so that later steps can build values
 * through the unchecked constructor. Local offsets are not stored in a DateTime but looked up in
 * the process's time zone when needed, while a DateTimeOffset carries its own.
 */
#include "platform/datetime/date_time.hpp"

#include <chrono>
#include <ctime>

#include "platform/errors/exceptions.hpp"

namespace Platform {
namespace {

constexpr int kMaxOffsetMinutes = 14 * 60;

// Days between 1970-01-01 and the given civil date (proleptic Gregorian), after H. Hinnant.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept {
  // Counting years from March puts the leap day at the end of the year, so the month formula below
  // needs no leap-year case. 1970-01-01 becomes year 1969, era 4, year 369 of the era and day 306
  // of the year; that gives 4 * 146097 + 135080 - 719468 = 0.
  year -= month <= 2;
  // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
  // negative years, which keeps yearOfEra within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
  int year;
  int month;
  int day;
};

// The inverse of DaysFromCivil: the same March-based eras, taken apart from the largest unit to
// the smallest.
constexpr CivilDate CivilFromDays(std::int64_t days) noexcept {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // The three corrections take out the leap days so that dividing by 365 gives the year. The last
  // one matters only on the final day of an era: for 146096 the sum is 146096 - 100 + 4 - 1 =
  // 145999, giving year 399, where 146000 would give 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // January and February were counted with the preceding March-based year, so they get their year
  // back here.
  const auto year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
  return {year, static_cast<int>(month), static_cast<int>(day)};
}

// Ties the calendar arithmetic to the epoch constant at compile time: 0001-01-01 must come out as
// tick 0.
static_assert(DaysFromCivil(1, 1, 1) * DateTime::kTicksPerDay == -DateTime::kUnixEpochTicks);

bool IsLeapYear(int year) noexcept {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) noexcept {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Empty for a date or time that does not exist, such as 2023-02-29 or a second of 60.
std::optional<std::int64_t> TicksFromFields(int year, int month, int day, int hour, int minute,
                                            int second) noexcept {
  // The month is checked before DaysInMonth is called, because that function uses it as an array
  // index.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return days * DateTime::kTicksPerDay + DateTime::kUnixEpochTicks +
         ((hour * 60 + minute) * 60 + second) * DateTime::kTicksPerSecond;
}

bool InRange(std::int64_t ticks) noexcept {
  return ticks >= 0 && ticks <= DateTime::kMaxTicks;
}

// Rounds towards negative infinity for a positive divisor, where plain division rounds towards
// zero: -5 by 10 gives -1, not 0. Moments before 1970 depend on this.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) noexcept {
  const std::int64_t quotient = value / divisor;
  return quotient * divisor > value ? quotient - 1 : quotient;
}

int LocalOffsetMinutesAtUtc(std::int64_t utcTicks) noexcept {
  const std::time_t seconds =
      static_cast<std::time_t>(FloorDivide(utcTicks - DateTime::kUnixEpochTicks, DateTime::kTicksPerSecond));
  std::tm local{};
  // A time the C library cannot convert is treated as having no offset from UTC.
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  // Any seconds in the zone's offset are dropped, since offsets are kept in whole minutes.
  return static_cast<int>(local.tm_gmtoff / 60);
}

// The offset in force at a local wall-clock time; in a gap or an overlap of the local zone one of
// the two neighbouring offsets.
int LocalOffsetMinutesAtWallClock(std::int64_t wallTicks) noexcept {
  // The first lookup reads the wall clock as if it were UTC, and the second corrects it. If a zone
  // goes from +01:00 to +02:00 at 01:00 UTC, wall time 01:30 first yields 120 minutes; 01:30 less
  // 120 minutes is 23:30 UTC the day before, which yields the right 60.
  const int guess = LocalOffsetMinutesAtUtc(wallTicks);
  return LocalOffsetMinutesAtUtc(wallTicks - guess * DateTime::kTicksPerMinute);
}

// Pads with zeros on the left, so 7 in width 2 gives "07". The value must not be negative, the
// width must not exceed the 8-character buffer, and digits beyond the width are lost.
void AppendDigits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

void AppendOffset(std::string& out, int offsetMinutes) {
  out.push_back(offsetMinutes < 0 ? '-' : '+');
  // The sign is written separately because dividing a negative number would give negative digits;
  // -90 becomes "-01:30".
  const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  AppendDigits(out, magnitude / 60, 2);
  out.push_back(':');
  AppendDigits(out, magnitude % 60, 2);
}

void AppendWallClock(std::string& out, DateTime value) {
  AppendDigits(out, value.Year(), 4);
  out.push_back('-');
  AppendDigits(out, value.Month(), 2);
  out.push_back('-');
  AppendDigits(out, value.Day(), 2);
  out.push_back('T');
  AppendDigits(out, value.Hour(), 2);
  out.push_back(':');
  AppendDigits(out, value.Minute(), 2);
  out.push_back(':');
  AppendDigits(out, value.Second(), 2);
  auto fraction = static_cast<int>(value.SubsecondTicks());
  // Besides leaving out the point, this return keeps zero away from the loop below, which would
  // never end on it.
  if (fraction == 0) return;
  int digits = 7;
  // Each zero removed also narrows the width, which preserves the leading zeros: 50000 ticks
  // become 5 in width 3, written ".005".
  while (fraction % 10 == 0) {
    fraction /= 10;
    --digits;
  }
  out.push_back('.');
  AppendDigits(out, fraction, digits);
}

// An empty offset means the text named none, which callers treat differently from an explicit
// offset of 0.
struct ParsedText {
  std::int64_t wallTicks;
  std::optional<int> offsetMinutes;
};

// A forward-only cursor over text it does not own. Reads that fail may already have consumed
// characters, so a caller gives up instead of trying another form.
class TextReader {
 public:
  explicit TextReader(std::string_view text) noexcept : text_(text) {}

  bool AtEnd() const noexcept { return position_ == text_.size(); }
  std::size_t Position() const noexcept { return position_; }
  bool AtDigit() const noexcept { return IsDigit(Peek()); }
  char Peek() const noexcept { return AtEnd() ? '\0' : text_[position_]; }

  bool Take(char c) noexcept {
    // Peek returns a null character at the end, so the AtEnd test stops a request for that
    // character from moving past the text.
    if (Peek() != c || AtEnd()) return false;
    ++position_;
    return true;
  }

  std::size_t SkipSpaces() noexcept {
    const std::size_t start = position_;
    while (!AtEnd() && IsSpace(text_[position_])) ++position_;
    return position_ - start;
  }

  // Between minDigits and maxDigits decimal digits.
  std::optional<int> Number(int minDigits, int maxDigits) noexcept {
    int value = 0;
    int digits = 0;
    // Stops at maxDigits even if more digits follow; the surplus stays for the next read, which
    // normally rejects it.
    while (digits < maxDigits && IsDigit(Peek())) {
      value = value * 10 + (text_[position_++] - '0');
      ++digits;
    }
    if (digits < minDigits) return std::nullopt;
    return value;
  }

  // Any number of digits, rounded to ticks.
  std::optional<std::int64_t> FractionTicks() noexcept {
    std::int64_t ticks = 0;
    int digits = 0;
    bool roundUp = false;
    while (IsDigit(Peek())) {
      const int digit = text_[position_++] - '0';
      // Seven digits make whole ticks and the eighth alone decides the rounding. "5" is scaled up
      // to 5000000, while "99999995" rounds to 10000000, a full second that the caller must be
      // ready to carry.
      if (digits < 7) ticks = ticks * 10 + digit;
      if (digits == 7) roundUp = digit >= 5;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 7; ++i) ticks *= 10;
    return ticks + (roundUp ? 1 : 0);
  }

 private:
  static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }
  static bool IsSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

  std::string_view text_;
  std::size_t position_ = 0;
};

struct DateFields {
  int year;
  int month;
  int day;
};

// "yyyy-M-d", "yyyy/M/d" or "M/d/yyyy".
std::optional<DateFields> ReadDate(TextReader& reader) noexcept {
  const std::size_t start = reader.Position();
  const auto first = reader.Number(1, 4);
  if (!first) return std::nullopt;
  // Exactly four leading digits mean a year; fewer mean a month. "2024/3/5" and "3/5/2024"
  // therefore give the same date. Field ranges are left to TicksFromFields.
  const bool yearFirst = reader.Position() - start == 4;
  const char separator = reader.Peek();
  // A dash is accepted only after a year, and the same separator must then appear a second time.
  if ((separator != '-' || !yearFirst) && separator != '/') return std::nullopt;
  reader.Take(separator);
  const auto second = reader.Number(1, 2);
  if (!second || !reader.Take(separator)) return std::nullopt;
  const auto third = yearFirst ? reader.Number(1, 2) : reader.Number(4, 4);
  if (!third) return std::nullopt;
  if (yearFirst) return DateFields{*first, *second, *third};
  return DateFields{*third, *first, *second};
}

struct TimeFields {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t fractionTicks = 0;
};

// "H:mm", "H:mm:ss" or "H:mm:ss.fff...".
std::optional<TimeFields> ReadTime(TextReader& reader) noexcept {
  TimeFields time;
  const auto hour = reader.Number(1, 2);
  if (!hour || !reader.Take(':')) return std::nullopt;
  const auto minute = reader.Number(2, 2);
  if (!minute) return std::nullopt;
  time.hour = *hour;
  time.minute = *minute;
  // Seconds are optional, but once the colon is taken two digits must follow, so "10:20:" fails.
  if (!reader.Take(':')) return time;
  const auto second = reader.Number(2, 2);
  if (!second) return std::nullopt;
  time.second = *second;
  if (!reader.Take('.')) return time;
  const auto fraction = reader.FractionTicks();
  if (!fraction) return std::nullopt;
  time.fractionTicks = *fraction;
  return time;
}

// "Z", "+hh", "+hhmm" or "+hh:mm" (or with "-"), or nothing, which leaves `offset` empty.
bool ReadOffset(TextReader& reader, std::optional<int>& offset) noexcept {
  if (reader.Take('Z') || reader.Take('z')) {
    offset = 0;
    return true;
  }
  const char sign = reader.Peek();
  if (sign != '+' && sign != '-') return true;
  reader.Take(sign);
  const auto hours = reader.Number(2, 2);
  if (!hours) return false;
  int minutes = 0;
  if (reader.Take(':') || reader.AtDigit()) {
    const auto parsed = reader.Number(2, 2);
    if (!parsed) return false;
    minutes = *parsed;
  }
  // The limit applies to the total, so "+14:00" (840 minutes) passes and "+14:01" does not.
  const int total = *hours * 60 + minutes;
  if (minutes > 59 || total > kMaxOffsetMinutes) return false;
  offset = sign == '-' ? -total : total;
  return true;
}

std::optional<ParsedText> ParseText(std::string_view text) noexcept {
  TextReader reader(text);
  reader.SkipSpaces();
  const auto date = ReadDate(reader);
  if (!date) return std::nullopt;
  TimeFields time;
  // Spaces announce a time only if something follows them; otherwise they are trailing space after
  // a bare date. An offset directly behind the date, as in "2024-03-05Z", skips the time and
  // leaves it at midnight.
  const bool timeFollows =
      reader.Take('T') || reader.Take('t') || (reader.SkipSpaces() > 0 && !reader.AtEnd());
  if (timeFollows) {
    const auto read = ReadTime(reader);
    if (!read) return std::nullopt;
    time = *read;
    reader.SkipSpaces();
  }
  std::optional<int> offset;
  if (!ReadOffset(reader, offset)) return std::nullopt;
  reader.SkipSpaces();
  if (!reader.AtEnd()) return std::nullopt;
  const auto ticks = TicksFromFields(date->year, date->month, date->day, time.hour, time.minute, time.second);
  if (!ticks) return std::nullopt;
  const std::int64_t wallTicks = *ticks + time.fractionTicks;
  // Rounding the fraction can carry the last second of 9999 past the final tick, which the field
  // checks could not see.
  if (!InRange(wallTicks)) return std::nullopt;
  // The instant in UTC must fit as well: "0001-01-01T00:00:00+01:00" is refused. Callers rely on
  // this when they use the unchecked constructor.
  if (offset && !InRange(wallTicks - *offset * DateTime::kTicksPerMinute)) return std::nullopt;
  return ParsedText{wallTicks, offset};
}

[[noreturn]] void ThrowUnparsable(std::string_view text) {
  // Limits how much of a long input is copied into the message.
  constexpr std::size_t kShown = 64;
  std::string message = "'";
  message.append(text.substr(0, kShown));
  if (text.size() > kShown) message.append("...");
  message.append("' is not a date and time");
  throw FormatException(message);
}

}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (!InRange(ticks))
    throw ArgumentOutOfRangeException(
        "date and time outside the years 1 to 9999");
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, DateTimeKind kind)
    : kind_(kind) {
  const auto ticks = TicksFromFields(year, month, day, hour, minute, second);
  if (!ticks)
    throw ArgumentOutOfRangeException(
        "year, month, day, hour, minute or second outside the calendar of the years 1 to 9999");
  ticks_ = *ticks;
}

DateTime DateTime::UtcNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(now);
  return DateTime(kUnixEpochTicks + ticks.count(), DateTimeKind::Utc);
}

DateTime DateTime::Now() {
  return UtcNow().ToLocalTime();
}

DateTime DateTime::FromUnixMicroseconds(std::int64_t microseconds, DateTimeKind kind) {
  constexpr std::int64_t kLimit = (kMaxTicks - kUnixEpochTicks) / kTicksPerMicrosecond;
  constexpr std::int64_t kLowest = -kUnixEpochTicks / kTicksPerMicrosecond;
  // Checked before the multiplication below, which could otherwise overflow.
  if (microseconds < kLowest || microseconds > kLimit) {
    throw ArgumentOutOfRangeException("Unix time outside the years 1 to 9999");
  }
  return DateTime(kUnixEpochTicks + microseconds * kTicksPerMicrosecond, kind);
}

std::int64_t DateTime::ToUnixMicroseconds() const noexcept {
  // Rounding down places one tick before the epoch in microsecond -1 rather than 0.
  return FloorDivide(ticks_ - kUnixEpochTicks, kTicksPerMicrosecond);
}

int DateTime::Year() const noexcept {
  // Ticks are never negative, so plain division gives the day; 719162 is the number of days from
  // 0001-01-01 to 1970-01-01.
  return CivilFromDays(ticks_ / kTicksPerDay - 719'162).year;
}
int DateTime::Month() const noexcept {
  return CivilFromDays(ticks_ / kTicksPerDay - 719'162).month;
}
int DateTime::Day() const noexcept {
  return CivilFromDays(ticks_ / kTicksPerDay - 719'162).day;
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  // Compares against the room left on either side instead of adding first, so even extreme
  // arguments cannot overflow. The kind is kept.
  if (ticks > kMaxTicks - ticks_ || ticks < -ticks_) {
    throw ArgumentOutOfRangeException(
        "date and time arithmetic leaves the years 1 to 9999");
  }
  return DateTime(ticks_ + ticks, kind_, Unchecked{});
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  const std::int64_t utc = ticks_ - LocalOffsetMinutesAtWallClock(ticks_) * kTicksPerMinute;
  // A result beyond either end of the range is clamped to that end instead of throwing.
  return DateTime(utc < 0 ? 0 : utc > kMaxTicks ? kMaxTicks : utc, DateTimeKind::Utc, Unchecked{});
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  const std::int64_t local = ticks_ + LocalOffsetMinutesAtUtc(ticks_) * kTicksPerMinute;
  return DateTime(local < 0 ? 0 : local > kMaxTicks ? kMaxTicks : local, DateTimeKind::Local, Unchecked{});
}

void DateTime::AppendTo(std::string& out) const {
  AppendWallClock(out, *this);
  if (kind_ == DateTimeKind::Utc) out.push_back('Z');
  // The offset is looked up at the time of writing, so the text depends on the process's current
  // time zone.
  if (kind_ == DateTimeKind::Local) AppendOffset(out, LocalOffsetMinutesAtWallClock(ticks_));
}

std::string DateTime::ToString() const {
  std::string text;
  // The longest form has 33 characters: 19 for date and time, 8 for the fraction and 6 for the
  // offset.
  text.reserve(33);
  AppendTo(text);
  return text;
}

std::optional<DateTime> DateTime::TryParse(std::string_view text) noexcept {
  const auto parsed = ParseText(text);
  if (!parsed) return std::nullopt;
  if (!parsed->offsetMinutes) return DateTime(parsed->wallTicks, DateTimeKind::Unspecified, Unchecked{});
  // With "10:20:30+01:00" this gives 09:20:30 UTC, which is then converted to local time; the
  // offset from the text is not kept.
  const std::int64_t utc = parsed->wallTicks - *parsed->offsetMinutes * kTicksPerMinute;
  return DateTime(utc, DateTimeKind::Utc, Unchecked{}).ToLocalTime();
}

DateTime DateTime::Parse(std::string_view text) {
  if (auto value = TryParse(text)) return *value;
  ThrowUnparsable(text);
}

DateTimeOffset::DateTimeOffset(DateTime wallClock, int offsetMinutes)
    : wallClock_(wallClock.SpecifyKind(DateTimeKind::Unspecified)), offsetMinutes_(offsetMinutes) {
  if (offsetMinutes < -kMaxOffsetMinutes || offsetMinutes > kMaxOffsetMinutes) {
    throw ArgumentOutOfRangeException("UTC offset beyond 14 hours");
  }
  if (!InRange(wallClock.Ticks() - offsetMinutes * DateTime::kTicksPerMinute)) {
    throw ArgumentOutOfRangeException(
        "date and time in UTC outside the years 1 to 9999");
  }
}

DateTimeOffset DateTimeOffset::FromDateTime(DateTime value) {
  if (value.Kind() == DateTimeKind::Utc) return DateTimeOffset(value, 0);
  // Near the ends of the range the local offset can push the instant out of bounds, and then the
  // constructor throws, unlike ToUniversalTime, which clamps.
  return DateTimeOffset(value, LocalOffsetMinutesAtWallClock(value.Ticks()));
}

std::optional<DateTimeOffset> DateTimeOffset::TryParse(std::string_view text) noexcept {
  const auto parsed = ParseText(text);
  if (!parsed) return std::nullopt;
  const int offset =
      parsed->offsetMinutes ? *parsed->offsetMinutes : LocalOffsetMinutesAtWallClock(parsed->wallTicks);
  // ParseText checked the instant only for an offset found in the text. One taken from the local
  // zone needs the check here, because an exception from the constructor would end the process in
  // this noexcept function.
  if (!InRange(parsed->wallTicks - offset * DateTime::kTicksPerMinute)) return std::nullopt;
  return DateTimeOffset(DateTime(parsed->wallTicks, DateTimeKind::Unspecified, DateTime::Unchecked{}),
                        offset);
}

DateTimeOffset DateTimeOffset::Parse(std::string_view text) {
  if (auto value = TryParse(text)) return *value;
  ThrowUnparsable(text);
}

DateTime DateTimeOffset::UtcDateTime() const noexcept {
  // The constructor has already checked this instant, so it is not checked again.
  return DateTime(wallClock_.Ticks() - offsetMinutes_ * DateTime::kTicksPerMinute, DateTimeKind::Utc,
                  DateTime::Unchecked{});
}

std::string DateTimeOffset::ToString() const {
  std::string text;
  text.reserve(33);
  AppendWallClock(text, wallClock_);
  AppendOffset(text, offsetMinutes_);
  return text;
}

}  // namespace Platform

#include "platform/json/number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <functional>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace Platform::Json {

namespace {

// Exactly 2^63, one more than the largest int64, which itself has no exact double.
constexpr double kTwoToThe63 = 9223372036854775808.0;

// The exact value of a JSON number text as sign, significant digits and power of ten:
// value = (negative ? -1 : 1) * digits * 10^exponent, digits free of leading and trailing zeros.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;

  bool IsZero() const noexcept { return digits.empty(); }
  // Number of digits before the decimal point; at most 0 when the magnitude is below 1.
  std::int64_t Order() const noexcept { return static_cast<std::int64_t>(digits.size()) + exponent; }
};

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Exponents beyond this are saturated: they already put the value far outside every range that matters.
constexpr std::int64_t kExponentLimit = std::int64_t{1} << 40;

// Expects valid number text. "-12.50e3" collects the digits 1250 with two fraction digits;
// dropping one trailing zero gives digits "125" and exponent 3 - 2 + 1 = 2, that is -12500. Equal
// values thus get the same digits and exponent however they were written; zero has no digits, but
// its exponent still varies.
Decimal ToDecimal(std::string_view text) {
  Decimal decimal;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    decimal.negative = true;
    ++i;
  }
  std::int64_t fractionDigits = 0;
  bool inFraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      inFraction = true;
      continue;
    }
    if (!IsDigit(c)) break;
    // Leading zeros are skipped but still counted as fraction digits below: "0.05" gives "5" with
    // exponent -2.
    if (c != '0' || !decimal.digits.empty()) decimal.digits.push_back(c);
    if (inFraction) ++fractionDigits;
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      // Later digits are consumed but ignored once the limit is reached, so the exponent cannot
      // overflow however long it is.
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  std::size_t trailingZeros = 0;
  while (trailingZeros < decimal.digits.size() &&
         decimal.digits[decimal.digits.size() - 1 - trailingZeros] == '0') {
    ++trailingZeros;
  }
  decimal.digits.resize(decimal.digits.size() - trailingZeros);
  decimal.exponent = exponent - fractionDigits + static_cast<std::int64_t>(trailingZeros);
  return decimal;
}

std::optional<std::int64_t> ExactInt64(const Decimal& decimal) noexcept {
  if (decimal.IsZero()) return 0;
  // A negative exponent means a fraction, as trailing zeros are gone. At most 19 digits remain
  // after this check, which always fit in 64 unsigned bits, and it keeps the scaling loop short
  // for texts like 1e1000000.
  if (decimal.exponent < 0 || decimal.Order() > 19) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (const char c : decimal.digits) magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  for (std::int64_t i = 0; i < decimal.exponent; ++i) {
    if (magnitude > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
    magnitude *= 10;
  }
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (!decimal.negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  // Negates in unsigned arithmetic, because 2^63 has no positive int64 form; ~2^63 + 1 is 2^63
  // again, which converts to the smallest int64.
  return static_cast<std::int64_t>(~magnitude + 1);
}

// Digit steps (one digit of the dividend against one 9-digit limb of the divisor) that a multipleOf
// test may take: a few milliseconds.
constexpr std::uint64_t kMaxRemainderWork = 20'000'000;

// Whether digits * 10^zeros is divisible by `divisor` (digits without leading zeros, not zero).
bool RemainderIsZero(std::string_view digits, std::int64_t zeros, std::string_view divisor) {
  const auto feed = [&](auto&& step) {
    for (const char c : digits) step(static_cast<std::uint32_t>(c - '0'));
    for (std::int64_t i = 0; i < zeros; ++i) step(0);
  };
  if (divisor.size() <= 18) {
    std::uint64_t modulus = 0;
    for (const char c : divisor) modulus = modulus * 10 + static_cast<std::uint64_t>(c - '0');
    std::uint64_t remainder = 0;
    feed([&](std::uint32_t digit) { remainder = (remainder * 10 + digit) % modulus; });
    return remainder == 0;
  }
  // Long division in limbs of nine decimal digits, least significant first: the remainder stays below
  // the divisor, so after taking one more digit it is below ten divisors.
  constexpr std::uint32_t kBase = 1'000'000'000;
  std::vector<std::uint32_t> modulus;
  for (std::size_t end = divisor.size(); end > 0; end -= std::min<std::size_t>(end, 9)) {
    const std::size_t start = end - std::min<std::size_t>(end, 9);
    std::uint32_t limb = 0;
    for (std::size_t i = start; i < end; ++i) limb = limb * 10 + static_cast<std::uint32_t>(divisor[i] - '0');
    modulus.push_back(limb);
  }
  std::vector<std::uint32_t> remainder(modulus.size() + 1, 0);
  const auto notBelowModulus = [&] {
    if (remainder.back() != 0) return true;
    for (std::size_t i = modulus.size(); i-- > 0;) {
      if (remainder[i] != modulus[i]) return remainder[i] > modulus[i];
    }
    return true;
  };
  feed([&](std::uint32_t digit) {
    std::uint64_t carry = digit;
    for (auto& limb : remainder) {
      const std::uint64_t next = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(next % kBase);
      carry = next / kBase;
    }
    while (notBelowModulus()) {
      std::int64_t borrow = 0;
      for (std::size_t i = 0; i < remainder.size(); ++i) {
        std::int64_t next = std::int64_t{remainder[i]} - (i < modulus.size() ? modulus[i] : 0) - borrow;
        borrow = next < 0 ? 1 : 0;
        remainder[i] = static_cast<std::uint32_t>(next + borrow * kBase);
      }
    }
  });
  for (const auto limb : remainder) {
    if (limb != 0) return false;
  }
  return true;
}

constexpr std::size_t kValid = std::string_view::npos;

// Position of the first character that breaks the JSON number grammar (text.size() when the text ends
// too early), or kValid.
std::size_t FirstInvalidNumberCharacter(std::string_view text) noexcept {
  std::size_t i = 0;
  // Advances i past digits and tells whether there was at least one.
  const auto digitsFrom = [&](std::size_t start) {
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // A leading zero must stand alone: in "01" the scan stops after the 0 and position 1 is
  // returned.
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digitsFrom(i)) {
    return i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digitsFrom(i)) return i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digitsFrom(i)) return i;
  }
  return i == text.size() ? kValid : i;
}

}  // namespace

// A default number is the valid text "0", never an empty one.
Number::Number() noexcept : int64_(0), size_(1), flags_(kHasInt64) {
  inline_[0] = '0';
}

Number::Number(const Number& other) : int64_(other.int64_), flags_(other.flags_) {
  AssignText(other.Text());
}

Number::Number(Number&& other) noexcept : int64_(other.int64_), flags_(other.flags_) {
  StealFrom(other);
}

Number& Number::operator=(const Number& other) {
  if (this != &other) {
    // Copying first means that a failed allocation leaves this number unchanged.
    Number copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Number& Number::operator=(Number&& other) noexcept {
  if (this != &other) {
    ReleaseText();
    int64_ = other.int64_;
    flags_ = other.flags_;
    StealFrom(other);
  }
  return *this;
}

Number::~Number() {
  ReleaseText();
}

void Number::AssignText(std::string_view text) {
  // Does not free earlier text: call ReleaseText first, unless constructing. size_ must stay in
  // step with the storage, since it alone decides whether heap_ is in use.
  size_ = static_cast<std::uint32_t>(text.size());
  if (size_ > kInlineCapacity) {
    heap_ = new char[size_];
    std::memcpy(heap_, text.data(), size_);
  } else {
    std::memcpy(inline_, text.data(), size_);
  }
}

void Number::ReleaseText() noexcept {
  if (size_ > kInlineCapacity) delete[] heap_;
  size_ = 0;
}

void Number::StealFrom(Number& other) noexcept {
  size_ = other.size_;
  if (size_ > kInlineCapacity) {
    heap_ = other.heap_;
  } else {
    std::memcpy(inline_, other.inline_, size_);
  }
  // Turns the source into an inline "0", so it stays usable and its destructor does not delete the
  // buffer taken over here.
  other.size_ = 1;
  other.inline_[0] = '0';
  other.int64_ = 0;
  other.flags_ = kHasInt64;
}

void Number::SetInteger(std::int64_t value, bool negativeZero) noexcept {
  int64_ = value;
  flags_ = negativeZero ? kHasInt64 | kNegativeZero : kHasInt64;
}

void Number::SetDouble(double value) noexcept {
  double_ = value;
  flags_ = kHasDouble;
}

Number Number::FromInt64(std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return FromValidInteger({buffer, static_cast<std::size_t>(end - buffer)}, value);
}

Number Number::FromDouble(double value) {
  if (!std::isfinite(value)) throw ArgumentOutOfRangeException("A JSON number must be finite");
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  Number number;
  number.ReleaseText();
  number.AssignText({buffer, static_cast<std::size_t>(end - buffer)});
  // The strict bound keeps the cast within int64 range. -0.0 passes as integer 0 with its sign
  // flagged.
  if (value == std::trunc(value) && std::abs(value) < kTwoToThe63) {
    number.SetInteger(static_cast<std::int64_t>(value), std::signbit(value));
  } else {
    number.SetDouble(value);
  }
  return number;
}

Number Number::FromText(std::string_view text) {
  const std::size_t invalidAt = FirstInvalidNumberCharacter(text);
  if (invalidAt != kValid) {
    throw ParseError("not a JSON number", invalidAt, 1, invalidAt + 1);
  }
  return FromValidText(text);
}

Number Number::FromValidInteger(std::string_view text, std::int64_t value) {
  Number number;
  number.ReleaseText();
  number.AssignText(text);
  number.SetInteger(value, value == 0 && text.front() == '-');
  return number;
}

// The caller vouches for the grammar; FromText checks it first. Integers are preferred, so
// "1.50e1" is cached as 15 while its text stays as written.
Number Number::FromValidText(std::string_view text) {
  Number number;
  number.ReleaseText();
  number.AssignText(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A double that is not integral, or beyond 2^63, proves the value has no exact 64-bit form.
  if (error == std::errc() && (value != std::trunc(value) || std::abs(value) > kTwoToThe63)) {
    number.SetDouble(value);
    return number;
  }
  // A double of exactly 2^63 gets here too, because 9223372036854775807 rounds to it yet fits in
  // an int64. Only the digits can tell such cases apart.
  const Decimal decimal = ToDecimal(text);
  if (const auto exact = ExactInt64(decimal)) {
    number.SetInteger(*exact, *exact == 0 && decimal.negative);
  } else if (error == std::errc()) {
    number.SetDouble(value);
  } else if (decimal.Order() <= 0) {
    // Out of range with no digit before the decimal point means too small: 1e-400 becomes a signed
    // zero, while the text keeps the true value.
    number.SetDouble(decimal.negative ? -0.0 : 0.0);
  } else {
    // Too large for a double, such as 1e400: the text is all there is, and both conversions return
    // nullopt.
    number.flags_ = 0;
  }
  return number;
}

std::optional<double> Number::ToDouble() const noexcept {
  if (flags_ & kNegativeZero) return -0.0;
  if (flags_ & kHasInt64) return static_cast<double>(int64_);
  if (flags_ & kHasDouble) return double_;
  return std::nullopt;
}

std::optional<std::int64_t> Number::ToInt64() const noexcept {
  if (flags_ & kHasInt64) return int64_;
  return std::nullopt;
}

bool Number::IsIntegral() const {
  if (flags_ & kHasInt64) return true;
  if ((flags_ & kHasDouble) && double_ != std::trunc(double_)) return false;
  // An integral double can come from rounding: 9007199254740993.5 is cached as 9007199254740994,
  // yet its text has a fraction.
  const Decimal decimal = ToDecimal(Text());
  return decimal.IsZero() || decimal.exponent >= 0;
}

std::optional<bool> Number::IsMultipleOf(const Number& divisor) const {
  if ((flags_ & kHasInt64) && (divisor.flags_ & kHasInt64) && divisor.int64_ != 0) {
    return divisor.int64_ == -1 || int64_ % divisor.int64_ == 0;
  }
  const Decimal value = ToDecimal(Text());
  const Decimal unit = ToDecimal(divisor.Text());
  if (unit.IsZero()) return false;
  if (value.IsZero()) return true;
  // value / unit = (V / U) * 10^(value exponent - unit exponent), V and U free of trailing zeros: with
  // a negative power the quotient keeps a factor of ten that V, not ending in 0, cannot supply.
  if (value.exponent < unit.exponent) return false;
  // U = 2^x * 5^y * r with r prime to ten and x, y below 4 * digits(U): past that many, further zeros
  // after V change nothing.
  const auto zeros = std::min<std::int64_t>(value.exponent - unit.exponent,
                                            4 * static_cast<std::int64_t>(unit.digits.size()));
  const auto work = (value.digits.size() + static_cast<std::uint64_t>(zeros)) * (unit.digits.size() / 9 + 1);
  if (work > kMaxRemainderWork) return std::nullopt;
  return RemainderIsZero(value.digits, zeros, unit.digits);
}

std::size_t Number::Hash() const {
  // Equal numbers share their construction: integers within 64 bits hold int64_ (or a double that is
  // that integer), other numbers within range equal doubles, the rest equal decimals.
  if (flags_ & kHasInt64) return std::hash<std::int64_t>{}(int64_);
  if (flags_ & kHasDouble) {
    if (double_ == std::trunc(double_) && std::abs(double_) < kTwoToThe63) {
      return std::hash<std::int64_t>{}(static_cast<std::int64_t>(double_));
    }
    return std::hash<double>{}(double_);
  }
  const Decimal decimal = ToDecimal(Text());
  return std::hash<std::string>{}(decimal.digits) ^ (std::hash<std::int64_t>{}(decimal.exponent) << 1) ^
         (decimal.negative ? 0x9e3779b97f4a7c15ULL : 0);
}

bool operator==(const Number& left, const Number& right) {
  if ((left.flags_ & Number::kHasInt64) && (right.flags_ & Number::kHasInt64))
    return left.int64_ == right.int64_;
  const auto leftDouble = left.ToDouble();
  const auto rightDouble = right.ToDouble();
  if (leftDouble.has_value() != rightDouble.has_value()) return false;
  // Equal decimals round to equal doubles, so differing doubles settle it without the exact comparison.
  if (leftDouble && *leftDouble != *rightDouble) return false;
  // Reached when the doubles agree or neither number has one. 1e400 and 10e399 both reduce to
  // digits "1" and exponent 400, so they are equal.
  const Decimal a = ToDecimal(left.Text());
  const Decimal b = ToDecimal(right.Text());
  if (a.IsZero() || b.IsZero()) return a.IsZero() && b.IsZero();
  return a.negative == b.negative && a.exponent == b.exponent && a.digits == b.digits;
}

std::strong_ordering Number::CompareExact(const Number& left, const Number& right) {
  const auto leftDouble = left.ToDouble();
  const auto rightDouble = right.ToDouble();
  // Rounding to a double keeps order, so doubles that differ order the exact values too.
  if (leftDouble && rightDouble && *leftDouble != *rightDouble) {
    return *leftDouble < *rightDouble ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  const Decimal a = ToDecimal(left.Text());
  const Decimal b = ToDecimal(right.Text());
  const int signA = a.IsZero() ? 0 : a.negative ? -1 : 1;
  const int signB = b.IsZero() ? 0 : b.negative ? -1 : 1;
  if (signA != signB || signA == 0) return signA <=> signB;
  std::strong_ordering magnitude = a.Order() <=> b.Order();
  // Same order of magnitude: digit strings without trailing zeros compare like the magnitudes.
  if (magnitude == 0) magnitude = a.digits.compare(b.digits) <=> 0;
  return signA > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace Platform::Json

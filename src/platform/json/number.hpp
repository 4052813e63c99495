#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform::Json {

namespace Detail {
class DocumentBuilder;
}

/// A JSON number that keeps the exact text it was read from, so that it is written back unchanged
/// (1e400, 30-digit integers and 12.5 survive a round trip). Beside the text it holds the nearest double
/// (none when the magnitude is beyond the range of a double) and the exact 64-bit integer when the value
/// is integral and fits (also for texts such as 1.0 or 1e2).
class Number {
 public:
  /// The number 0.
  Number() noexcept;
  Number(const Number& other);
  Number(Number&& other) noexcept;
  Number& operator=(const Number& other);
  Number& operator=(Number&& other) noexcept;
  ~Number();

  /// A number made by the program; its text is the decimal form of `value`.
  static Number FromInt64(std::int64_t value);
  /// A number made by the program; its text is the shortest form that reads back as `value`.
  /// Throws `ArgumentOutOfRangeException` for NaN and the infinities, which JSON cannot express.
  static Number FromDouble(double value);
  /// A number given by its JSON text (for example a database numeric). Throws `ParseError` when `text`
  /// is not a JSON number.
  static Number FromText(std::string_view text);

  /// The exact JSON text of the number.
  std::string_view Text() const noexcept { return {TextData(), size_}; }
  /// The nearest double; none when the magnitude overflows a double. A value too small for a double
  /// gives zero of the same sign.
  std::optional<double> ToDouble() const noexcept;
  /// The exact value when it is integral and fits in 64 bits.
  std::optional<std::int64_t> ToInt64() const noexcept;
  /// Whether the exact value is an integer (1.0 and 1e400 are, 1.5 is not), whatever its size.
  bool IsIntegral() const;

  /// Whether the exact value is an integer multiple of the exact value of `divisor` (zero divides
  /// nothing). None when the digits are too many to decide within a bounded amount of work (a divisor
  /// of hundreds of digits against a value of millions).
  std::optional<bool> IsMultipleOf(const Number& divisor) const;

  /// A hash that equal numbers share (1, 1.0 and 10e-1 alike).
  std::size_t Hash() const;

  /// Equality of the exact decimal values: 1, 1.0 and 10e-1 are equal, -0 equals 0.
  friend bool operator==(const Number& left, const Number& right);
  /// Order of the exact decimal values, also beyond the range of a double (1e400 < 1e401).
  /// Two integers within 64 bits, the common case of a schema's bounds, are ordered without a call.
  friend std::strong_ordering operator<=>(const Number& left, const Number& right) {
    if ((left.flags_ & kHasInt64) && (right.flags_ & kHasInt64)) return left.int64_ <=> right.int64_;
    return CompareExact(left, right);
  }

 private:
  friend class Detail::DocumentBuilder;

  static std::strong_ordering CompareExact(const Number& left, const Number& right);

  static constexpr std::uint32_t kInlineCapacity = 16;
  enum Flags : std::uint8_t { kHasInt64 = 1, kHasDouble = 2, kNegativeZero = 4 };

  // The parser has validated `text` and knows its integer value.
  static Number FromValidInteger(std::string_view text, std::int64_t value);
  // The parser has validated `text`; everything else is worked out here.
  static Number FromValidText(std::string_view text);

  const char* TextData() const noexcept { return size_ > kInlineCapacity ? heap_ : inline_; }
  void AssignText(std::string_view text);
  void ReleaseText() noexcept;
  void StealFrom(Number& other) noexcept;
  void SetInteger(std::int64_t value, bool negativeZero) noexcept;
  void SetDouble(double value) noexcept;

  union {
    std::int64_t int64_;
    double double_;
  };
  std::uint32_t size_ = 0;
  std::uint8_t flags_ = 0;
  union {
    char inline_[kInlineCapacity];
    char* heap_;
  };
};

}  // namespace Platform::Json

#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::Text {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// Whether `c` is one of the ASCII white-space characters of `kWhiteSpace`.
constexpr bool IsWhiteSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// `text` without the leading and trailing characters that `characters` holds.
std::string_view Trim(std::string_view text, std::string_view characters = kWhiteSpace) noexcept;

/// `text` without the trailing characters that `characters` holds.
std::string_view TrimEnd(std::string_view text, std::string_view characters = kWhiteSpace) noexcept;

/// The parts one after another, in a string sized for all of them at once.
std::string Concat(std::initializer_list<std::string_view> parts);

/// The whole of `text` as a number in its plain form: an optional '-', digits, for a floating-point
/// type also a fraction and an exponent; nothing else, no white space. None when `text` is not in that
/// form or the number does not fit.
template <typename T>
  requires std::integral<T> || std::floating_point<T>
std::optional<T> TryParseNumber(std::string_view text) noexcept {
  T value{};
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(text.data(), last, value);
  if (text.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

/// A 64-bit float in the invariant number format: surrounding white space, a leading sign, group
/// separators (",") in the integral part, a decimal point, an exponent; also "Infinity" and "NaN".
/// A magnitude beyond the range of a double reads as infinity. Throws `FormatException`.
double ParseDouble(std::string_view text);

/// A 32-bit signed integer: surrounding white space and a leading sign. Throws `FormatException`, or
/// `OverflowException` when the number does not fit.
std::int32_t ParseInt32(std::string_view text);

/// "true" or "false" in any letter case, surrounding white space ignored. Throws `FormatException`.
bool ParseBoolean(std::string_view text);

}  // namespace Platform::Text

#pragma once

#include <cstdint>
#include <string_view>

namespace Platform::Text {

inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// `text` without the leading and trailing characters that `characters` holds.
std::string_view Trim(std::string_view text, std::string_view characters = kWhiteSpace) noexcept;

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

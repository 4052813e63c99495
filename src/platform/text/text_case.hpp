#pragma once

#include <string>
#include <string_view>

namespace Platform::Text {

/// Lower case by Unicode's simple case mapping, the same in every culture. Bytes that are not
/// UTF-8 are kept as they are.
std::string ToLowerInvariant(std::string_view text);

/// Equality of ASCII texts ignoring the case of ASCII letters; other bytes must match exactly.
bool EqualsIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept;

}  // namespace Platform::Text

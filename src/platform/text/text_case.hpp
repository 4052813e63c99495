#pragma once

#include <string>
#include <string_view>

namespace Platform::Text {

/// Lower case by Unicode's simple case mapping, the same in every culture. Bytes that are not
/// UTF-8 are kept as they are.
std::string ToLowerInvariant(std::string_view text);

/// `text` with its ASCII letters in lower case; every other byte is kept, whatever the process locale.
std::string ToLowerAscii(std::string_view text);

/// Equality of ASCII texts ignoring the case of ASCII letters; other bytes must match exactly.
bool EqualsIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept;

/// Ordering of texts by bytes with ASCII letters compared in lower case: negative, zero or positive.
int CompareIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept;

/// Whether `text` begins with `prefix`, ignoring the case of ASCII letters.
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) noexcept;

}  // namespace Platform::Text

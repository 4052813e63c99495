#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Text {

/// The bytes of Base64 text (the standard alphabet, "=" padding). Spaces, tabs and line breaks are
/// ignored; none when what is left is not a whole number of four-character groups, holds another
/// character, or has padding anywhere but at its end.
std::optional<std::string> DecodeBase64(std::string_view text);

/// Whether `bytes` are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes) noexcept;

/// `bytes` as UTF-8 text: every maximal ill-formed subsequence becomes U+FFFD, the rest is kept.
std::string ToUtf8WithReplacement(std::string_view bytes);

}  // namespace Platform::Text

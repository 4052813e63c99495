#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Text {

/// `bytes` in the encoding `charset` (a name of a media type's charset parameter, without regard to case)
/// as UTF-8, with U+FFFD for each byte sequence the encoding does not allow. The encodings: "utf-8" (bytes
/// kept as they are), "us-ascii"/"ascii", "iso-8859-1"/"latin1", "utf-16"/"utf-16le"/"unicode",
/// "utf-16be", "utf-32"/"utf-32le" and "utf-32be". None for any other charset.
std::optional<std::string> DecodeToUtf8(std::string_view charset, std::string_view bytes);

/// True when `DecodeToUtf8` knows `charset`.
bool IsSupportedCharset(std::string_view charset) noexcept;

}  // namespace Platform::Text

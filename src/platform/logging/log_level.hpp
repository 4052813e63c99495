#pragma once

#include <optional>
#include <string_view>

namespace Platform::Logging {

enum class LogLevel { Verbose, Debug, Information, Warning, Error, Fatal };

/// "Verbose", "Debug", ... as the level is written in full.
std::string_view LevelName(LogLevel level) noexcept;

/// The level named by `text`, letter case ignored; none for any other text.
std::optional<LogLevel> ParseLogLevel(std::string_view text) noexcept;

/// The level as the "Level" token of an output template shows it: `format` "u3" gives "INF", "w3" "inf",
/// "t3" "Inf", "u" the full name upper-cased; widths 1 to 4 use the fixed abbreviations.
std::string FormatLevel(LogLevel level, std::string_view format);

}  // namespace Platform::Logging

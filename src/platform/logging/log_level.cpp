/*
 * Converts log levels to and from text. Both tables are indexed by the numeric value of the level,
 * so their rows must follow the order of the enumeration; parsing relies on the same order to turn
 * a row back into a level.
 */
#include "platform/logging/log_level.hpp"

#include <array>
#include <cctype>
#include <string>

#include "platform/text/text_case.hpp"

namespace Platform::Logging {
namespace {

constexpr std::array<std::string_view, 6> kNames = {"Verbose", "Debug", "Information",
                                                    "Warning", "Error", "Fatal"};

// Abbreviations by width 1 to 4, in title case.
constexpr std::array<std::array<std::string_view, 4>, 6> kAbbreviations = {{
    {"V", "Vb", "Vrb", "Verb"},
    {"D", "De", "Dbg", "Dbug"},
    {"I", "In", "Inf", "Info"},
    {"W", "Wn", "Wrn", "Warn"},
    {"E", "Er", "Err", "Eror"},
    {"F", "Fa", "Ftl", "Fatl"},
}};

std::string ApplyCase(std::string_view text, char casing) {
  std::string result(text);
  for (char& c : result) {
    if (casing == 'u') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (casing == 'w') c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}

}  // namespace

std::string_view LevelName(LogLevel level) noexcept {
  return kNames[static_cast<std::size_t>(level)];
}

std::optional<LogLevel> ParseLogLevel(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (Platform::Text::EqualsIgnoreAsciiCase(text, kNames[i])) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

std::string FormatLevel(LogLevel level, std::string_view format) {
  const auto index = static_cast<std::size_t>(level);
  if (format.empty()) return std::string(kNames[index]);
  const char casing = format.front();
  // An unknown casing letter, like a non-digit in the width below, falls back to the full name
  // unchanged.
  if (casing != 'u' && casing != 'w' && casing != 't') return std::string(kNames[index]);
  int width = 0;
  for (char c : format.substr(1)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::string(kNames[index]);
    width = width * 10 + (c - '0');
    // Stops long digit strings before they can overflow the int; any width above 100 already
    // exceeds every name.
    if (width > 100) break;
  }
  // "w3" for Warning picks row 3, column 2, "Wrn", and lowers it to "wrn".
  if (width >= 1 && width <= 4) return ApplyCase(kAbbreviations[index][width - 1], casing);
  std::string full = ApplyCase(kNames[index], casing);
  // "u5" turns Information into "INFOR"; a width of 0, as in plain "u", keeps the whole name.
  if (width > 0 && full.size() > static_cast<std::size_t>(width)) full.resize(width);
  return full;
}

}  // namespace Platform::Logging

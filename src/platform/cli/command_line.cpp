/*
 * Parses command lines made up of boolean options and renders the matching help text. Options are
 * added first; Parse then starts from their defaults and goes through the arguments once, trying
 * each token as delimiter, help form, option, option with attached value and bundle of short
 * options, in that order. What fits none of these becomes an error text in the result instead of
 * an exception, so one call reports all the bad tokens.
 */
#include "platform/cli/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Cli {
namespace {

constexpr std::array<std::string_view, 5> kHelpForms = {"--help", "-h", "/h", "-?", "/?"};
constexpr std::string_view kHelpDescription = "Show help and usage information";

// An empty result means "not a boolean", which lets Parse tell a value from an unrelated token.
std::optional<bool> ParseBoolean(std::string_view text) {
  const auto word = Text::Trim(text);
  if (Text::EqualsIgnoreAsciiCase(word, "true")) return true;
  if (Text::EqualsIgnoreAsciiCase(word, "false")) return false;
  return std::nullopt;
}

std::string Unrecognized(std::string_view token) {
  return fmt::format("Unrecognized command or argument '{}'.", token);
}

void SetValue(ParseResult& result, const std::string& name, bool value) {
  for (auto& [optionName, optionValue] : result.Values) {
    if (optionName == name) optionValue = value;
  }
}

}  // namespace

// An unknown name gives false, the same as an option that is off.
bool ParseResult::GetValue(std::string_view name) const {
  for (const auto& [optionName, value] : Values) {
    if (optionName == name) return value;
  }
  return false;
}

RootCommand::RootCommand(std::string executableName, std::string description)
    : executableName_(std::move(executableName)), description_(std::move(description)) {}

void RootCommand::AddOption(BooleanOption option) {
  options_.push_back(std::move(option));
}

// Compares exactly, case included, and the first option added wins. The pointer goes into
// options_, so a later AddOption may invalidate it.
const BooleanOption* RootCommand::Find(std::string_view token) const {
  for (const auto& option : options_) {
    if (option.Name == token ||
        std::find(option.Aliases.begin(), option.Aliases.end(), token) != option.Aliases.end()) {
      return &option;
    }
  }
  return nullptr;
}

bool RootCommand::IsHelp(std::string_view token) const {
  return std::find(kHelpForms.begin(), kHelpForms.end(), token) != kHelpForms.end();
}

ParseResult RootCommand::Parse(const std::vector<std::string>& arguments) const {
  ParseResult result;
  result.Tokens = arguments;
  // Each option gets its entry here; SetValue only overwrites existing entries and would silently
  // ignore a missing one.
  for (const auto& option : options_) result.Values.emplace_back(option.Name, option.DefaultValue);

  bool afterDelimiter = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& token = arguments[i];
    // No positional arguments exist, so whatever follows "--" is an error, even a known option.
    if (afterDelimiter) {
      result.Errors.push_back(Unrecognized(token));
      continue;
    }
    if (token == "--") {
      afterDelimiter = true;
      continue;
    }
    // Help forms set no value and raise no error; they remain visible only in Tokens.
    if (IsHelp(token)) continue;
    if (const BooleanOption* option = Find(token)) {
      bool value = true;
      // The next token is consumed only if it reads as a boolean: "--x false" turns x off, while
      // in "--x foo" x is on and "foo" is then judged by itself. When an option is repeated, the
      // last value wins.
      if (i + 1 < arguments.size()) {
        if (const auto next = ParseBoolean(arguments[i + 1])) {
          value = *next;
          ++i;
        }
      }
      SetValue(result, option->Name, value);
      continue;
    }
    // Splits at the first '=' or ':', provided something stands before it. If that part names no
    // option, the token falls through to the checks below.
    if (const std::size_t split = token.find_first_of("=:"); split != std::string::npos && split > 0) {
      if (const BooleanOption* option = Find(std::string_view(token).substr(0, split))) {
        const std::string_view text = std::string_view(token).substr(split + 1);
        if (const auto value = ParseBoolean(text)) {
          SetValue(result, option->Name, *value);
        } else {
          result.Errors.push_back(fmt::format(
              "Cannot parse argument '{}' for option '{}' as expected type 'Boolean'.", text, option->Name));
        }
        continue;
      }
    }
    // "-ab" stands for "-a -b". The letters are all looked up before any value is set, so one
    // unknown letter rejects the whole token and changes nothing. A bundle takes no value from the
    // next token.
    if (token.size() > 2 && token[0] == '-' && token[1] != '-') {
      std::vector<const BooleanOption*> bundled;
      for (const char letter : std::string_view(token).substr(1)) {
        bundled.push_back(Find(std::string{'-', letter}));
      }
      if (std::find(bundled.begin(), bundled.end(), nullptr) == bundled.end()) {
        for (const auto* option : bundled) SetValue(result, option->Name, true);
        continue;
      }
    }
    result.Errors.push_back(Unrecognized(token));
  }
  return result;
}

std::string RootCommand::HelpText() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& option : options_) {
    std::string forms;
    for (const auto& alias : option.Aliases) forms.append(alias).append(", ");
    forms.append(option.Name);
    rows.emplace_back(std::move(forms), fmt::format("{} [default: {}]", option.Description,
                                                    option.DefaultValue ? "True" : "False"));
  }
  rows.emplace_back("-?, -h, --help", std::string(kHelpDescription));
  // The column width needs all rows first. The help row is 14 characters long, so a shorter one
  // such as "-a, --all" is padded to at least 14 before the two-space gap.
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());

  std::string text = fmt::format("Description:\n  {}\n\nUsage:\n  {} [options]\n\nOptions:\n", description_,
                                 executableName_);
  for (const auto& [forms, description] : rows) {
    text.append(fmt::format("  {:<{}}  {}\n", forms, width, description));
  }
  return text;
}

}  // namespace Platform::Cli

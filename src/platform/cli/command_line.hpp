#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Cli {

/// A boolean option that may stand alone (true) or be followed by "true"/"false" (letter case
/// ignored), also joined as "--name=value" or "--name:value".
struct BooleanOption {
  std::string Name;                  // "--verbose"
  std::vector<std::string> Aliases;  // "-v"
  std::string Description;
  bool DefaultValue = false;
};

struct ParseResult {
  /// Every argument, in order.
  std::vector<std::string> Tokens;
  /// One message per fault, each containing the offending argument's text.
  std::vector<std::string> Errors;
  /// The parsed value of each option (its default when absent), by option name.
  std::vector<std::pair<std::string, bool>> Values;

  /// The value of the option named `name`; false for an option that was never defined.
  bool GetValue(std::string_view name) const;
};

/// The root command of a program without subcommands or positional arguments. Knows the help option
/// ("--help", "-h", "/h", "-?", "/?") besides the options added; single-letter aliases may be bundled
/// ("-mv"); anything else is reported as an unrecognised argument.
class RootCommand {
 public:
  RootCommand(std::string executableName, std::string description);
  void AddOption(BooleanOption option);

  ParseResult Parse(const std::vector<std::string>& arguments) const;
  /// The description, the usage line and the options with their aliases, descriptions and defaults.
  std::string HelpText() const;

 private:
  const BooleanOption* Find(std::string_view token) const;
  bool IsHelp(std::string_view token) const;

  std::string executableName_;
  std::string description_;
  std::vector<BooleanOption> options_;
};

}  // namespace Platform::Cli

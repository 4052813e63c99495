/*
 * Checks a command line parser with two boolean options by giving it argument lists and comparing
 * values, error texts, help text and tokens. Every test gets a new command from one helper, so no
 * parse can influence another. Faulty input is not thrown as an exception: the parse returns a
 * result whose error list names the offending arguments.
 */
#include "platform/cli/command_line.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Cli::RootCommand;

// The last argument of each option is its default, which the help text prints as "[default:
// False]". The help option is not added here, yet appears in the help, so the command brings it
// itself.
RootCommand Command() {
  RootCommand command("Tool", "Tool V1");
  command.AddOption({"--migration", {"-m"}, "Run database migration", false});
  command.AddOption({"--verbose", {"-v"}, "Enable verbose output", false});
  return command;
}

TEST(CommandLine, BooleanOptionsStandAloneOrTakeAValue) {
  struct Case {
    std::vector<std::string> arguments;
    bool migration;
    bool verbose;
  };
  // A following argument is taken as the value only if it reads as a boolean, ignoring case and
  // outer spaces. Values may also be joined by "=" or ":", and short aliases may be bundled, so
  // "-mv" sets both. The slash forms of help are accepted without an error.
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"-m"}, true, false},
      {{"--migration"}, true, false},
      {{"--migration", "true"}, true, false},
      {{"--migration", "False"}, false, false},
      {{"--migration", " TRUE "}, true, false},
      {{"--migration=false", "-v"}, false, true},
      {{"--migration:true"}, true, false},
      {{"-m", "-v"}, true, true},
      {{"-mv"}, true, true},
      {{"-v", "false", "-m"}, true, false},
      {{"/h", "/?", "-m"}, true, false},
  };
  for (const auto& c : cases) {
    const auto result = Command().Parse(c.arguments);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(result.Errors.empty())
        << ::testing::PrintToString(c.arguments) << ": " << result.Errors.front();
    EXPECT_EQ(result.GetValue("--migration"), c.migration) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(result.GetValue("--verbose"), c.verbose) << ::testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, EveryUnrecognisedArgumentIsReportedWithItsText) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> offending;
  };
  // In "-m maybe" only the second word is at fault, since the option can stand alone. An unknown
  // option is quoted together with its "=value", a bundle with one unknown letter is quoted whole,
  // and after "--" even a known option is unrecognised.
  const std::vector<Case> cases = {
      {{"--version"}, {"--version"}},
      {{"-m", "maybe"}, {"maybe"}},
      {{"--migration=maybe"}, {"maybe"}},
      {{"--ENVIRONMENT", "Development"}, {"--ENVIRONMENT", "Development"}},
      {{"--ENVIRONMENT=Development"}, {"--ENVIRONMENT=Development"}},
      {{"-mx"}, {"-mx"}},
      {{"x", "-m", "y"}, {"x", "y"}},
      {{"--", "-m"}, {"-m"}},
  };
  for (const auto& c : cases) {
    const auto result = Command().Parse(c.arguments);
    // Must be an ASSERT: the loop below indexes Errors by the expected count and would read past
    // the end of a shorter list.
    ASSERT_EQ(result.Errors.size(), c.offending.size()) << ::testing::PrintToString(c.arguments);
    for (std::size_t i = 0; i < c.offending.size(); ++i) {
      // Searching with the quotes keeps "x" from matching a letter inside some other word of the
      // message.
      EXPECT_NE(result.Errors[i].find("'" + c.offending[i] + "'"), std::string::npos) << result.Errors[i];
    }
  }
}

TEST(CommandLine, HelpListsTheOptionsWithAliasesDescriptionsAndDefaults) {
  const std::string help = Command().HelpText();
  EXPECT_EQ(help,
            "Description:\n"
            "  Tool V1\n"
            "\n"
            "Usage:\n"
            "  Tool [options]\n"
            "\n"
            "Options:\n"
            "  -m, --migration  Run database migration [default: False]\n"
            "  -v, --verbose    Enable verbose output [default: False]\n"
            "  -?, -h, --help   Show help and usage information\n");
}

TEST(CommandLine, TokensKeepEveryArgumentInOrder) {
  const std::vector<std::string> arguments = {"-?", "--bogus", "-m"};
  // Tokens hold the raw arguments, including the help request and the unknown option.
  EXPECT_EQ(Command().Parse(arguments).Tokens, arguments);
}

}  // namespace

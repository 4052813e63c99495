/*
 * Drives the process from the command line to shutdown. Main first lets TestCommandLineArgs set
 * the flags or end the process, then loads the settings, installs the logger, migrates the
 * database if asked to or in Development, and serves until the host stops. The order matters:
 * Migration reads VerboseMode and uses the installed logger. Failures from the logger's
 * installation onwards are reported here and still give exit code 0, while a failure to load the
 * settings leaves Main as an exception.
 */
#include "host/program.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/banner.hpp"
#include "host/constants.hpp"
#include "host/migration_mode.hpp"
#include "platform/cli/command_line.hpp"
#include "platform/cli/console.hpp"
#include "platform/logging/logger.hpp"

namespace VeltraneApi {
namespace {

namespace Console = Platform::Cli::Console;
namespace Logging = Platform::Logging;

constexpr std::string_view kServiceName = "VeltraneApi";
// Switches that DescribeCommandLine does not declare but that are meant for the host, which gets
// the same arguments in CreateHost. The comparison is case-sensitive.
constexpr std::array<std::string_view, 3> kHostSwitches = {"--ENVIRONMENT", "--contentRoot",
                                                           "--applicationName"};
constexpr std::array<std::string_view, 3> kHelpTokens = {"-h", "--help", "-?"};

std::string StartingLine() {
  return fmt::format("Starting {} Service.", kServiceName);
}

// Resolves the link to the running binary, so the settings files are found whatever directory the
// process was started from. If the link cannot be read, the current directory is used.
std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : executable.parent_path();
}

// Keeps an unset variable (nullopt) apart from one that is set but empty.
std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Platform::Cli::RootCommand DescribeCommandLine() {
  Platform::Cli::RootCommand command(std::string(kServiceName),
                                     fmt::format("{} V{}", kServiceName, Constants::Version()));
  command.AddOption({"--migration", {"-m"}, "Run database migration", false});
  command.AddOption({"--verbose", {"-v"}, "Enable verbose output", false});
  return command;
}

// Works on the text of the parser's message, so a message is matched by the switch name it
// contains.
bool MentionsHostSwitch(std::string_view message) {
  return std::any_of(kHostSwitches.begin(), kHostSwitches.end(), [&](std::string_view hostSwitch) {
    return message.find(hostSwitch) != std::string_view::npos;
  });
}

void InstallLogger(const Platform::Config::Configuration& configuration) {
  Logging::Log::SetLogger(Logging::LoggerConfiguration()
                              .EnrichWithCallerInfo("Brastoke.Application")
                              .ReadFrom(configuration, "Serilog")
                              .CreateLogger());
}

// Accepts null for something thrown that is not a std::exception, which has no description to
// print.
void ReportTermination(const std::exception* error) {
  Console::ResetColor();
  Console::SetForegroundColor(Platform::Cli::ConsoleColor::Red);
  Console::WriteLine("Application terminated unexpectedly.");
  const std::string description =
      error != nullptr ? Logging::DescribeExceptionChain(*error) : "Unknown exception";
  Console::WriteErrorLine(description);
  const Logging::Logger logger;
  if (error != nullptr) {
    logger.Fatal(*error, "Host terminated unexpectedly.");
  } else {
    logger.Fatal("Host terminated unexpectedly.");
  }
}

}  // namespace

void Program::TestCommandLineArgs(const std::vector<std::string>& args) {
  const auto command = DescribeCommandLine();
  const auto result = command.Parse(args);

  // Help is looked for among the tokens before the errors are examined, so "-h" next to an unknown
  // argument still prints the help.
  const bool helpAsked =
      std::any_of(result.Tokens.begin(), result.Tokens.end(), [](const std::string& token) {
        return std::find(kHelpTokens.begin(), kHelpTokens.end(), token) != kHelpTokens.end();
      });
  if (helpAsked) {
    Console::WriteLine(Banner());
    std::fputs(command.HelpText().c_str(), stdout);
    std::fflush(stdout);
    std::exit(0);
  }

  bool reported = false;
  for (const auto& message : result.Errors) {
    // Skipped messages do not count as reported, so a command line with only host switches left
    // over goes on to start.
    if (MentionsHostSwitch(message)) continue;
    Console::WriteErrorLine(message);
    reported = true;
  }
  if (reported) std::exit(0);

  MigrationMode = result.GetValue("--migration");
  VerboseMode = result.GetValue("--verbose");
}

std::shared_ptr<Platform::Config::Configuration> Program::GetConfiguration() {
  const std::string environment = EnvironmentVariable("ASPNETCORE_ENVIRONMENT").value_or("");
  const auto folder = ExecutableFolder();
  // The two flags are "optional" and "follow changes". With no environment set the second name
  // becomes "appsettings..json", and its absence is accepted.
  return Platform::Config::ConfigurationBuilder()
      .AddEnvironmentVariables()
      .AddJsonFile(folder / "appsettings.json", false, true)
      .AddJsonFile(folder / ("appsettings." + environment + ".json"), true, true)
      .Build();
}

int Program::Main(const std::vector<std::string>& args) {
  TestCommandLineArgs(args);
  Console::WriteLine(Banner());
  Console::WriteLine(StartingLine());
  // Outside the try block, so a missing appsettings.json reaches main, which exits with code 1.
  const auto configuration = GetConfiguration();
  try {
    InstallLogger(*configuration);
    // An unset variable compares unequal to "Development", so the migration then runs only with
    // --migration.
    if (EnvironmentVariable("ASPNETCORE_ENVIRONMENT") == "Development" || MigrationMode) Migration(*configuration, args);
    // With --migration the process ends here and the web host is not started.
    if (MigrationMode) std::exit(0);
    const Logging::Logger logger;
    if (logger.IsEnabled(Logging::LogLevel::Information)) logger.Information(StartingLine());
    CreateHost(args, *configuration);
  } catch (const std::exception& error) {
    ReportTermination(&error);
  } catch (...) {
    ReportTermination(nullptr);
  }
  Console::ResetColor();
  Console::SetForegroundColor(Platform::Cli::ConsoleColor::Red);
  // Comes after the last place that can log, so the entry written by ReportTermination is flushed
  // too.
  Logging::Log::CloseAndFlush();
  return 0;
}

}  // namespace VeltraneApi

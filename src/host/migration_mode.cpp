/*
 * Runs the database migration as a console step: it checks the connection string, prints a header,
 * starts the migration and reports the outcome. Green marks normal progress and red marks failure.
 * Nothing is returned, so the outcome shows in the console output and the log.
 */
#include "host/migration_mode.hpp"

#include <chrono>

#include "host/program.hpp"
#include "infrastructure/migration/migration.hpp"
#include "platform/cli/console.hpp"
#include "platform/logging/logger.hpp"
#include "platform/logging/timestamp_format.hpp"
#include "shared/infrastructure/extensions/connection_string_extensions.hpp"

namespace VeltraneApi {
namespace {

using Brastoke::Infrastructure::Migrations::DiscoveredScriptsEventArgs;
namespace Console = Platform::Cli::Console;
using Platform::Cli::ConsoleColor;

void UseColor(ConsoleColor color) {
  Console::ResetColor();
  Console::SetForegroundColor(color);
}

// The invariant culture's general format, as the log's own time stamps use it.
std::string LocalDateAndTime() {
  std::string text;
  Platform::Logging::FormatTimestamp(std::chrono::system_clock::now(), "MM/dd/yyyy HH:mm:ss", text);
  return text;
}

void PrintScript(const DiscoveredScriptsEventArgs& script) {
  Console::WriteLine("Discovered scripts...");
  Console::WriteLine("Script Name: " + script.Name);
  // The name is printed for each reported script, the full text in verbose mode alone.
  if (Program::VerboseMode) {
    Console::WriteLine("Script Content: " + script.Contents);
  }
}

}  // namespace

void Migration(const Platform::Config::Configuration& configuration, const std::vector<std::string>&) {
  const auto connectionString = configuration.Get("ConnectionStrings:MainConnection");
  // The pointer-like result is tested before it is read, so an absent setting and an empty one end
  // in the same message.
  if (!connectionString || connectionString->empty()) {
    UseColor(ConsoleColor::Red);
    Console::WriteLine("Connection string is null or empty.");
    return;
  }

  UseColor(ConsoleColor::Green);
  // Parentheses are needed for 50 dashes; braces would make a two-character string from the codes
  // 50 and '-', that is "2-".
  Console::WriteLine(std::string(50, '-'));
  Console::WriteLine("Starting database migration...");
  Console::WriteLine("Date: " + LocalDateAndTime());
  // The printed form goes through GetSafeConnectionString, while the migration below receives the
  // unmodified string.
  Console::WriteLine("ConnectionString: " +
                     Brastoke::Shared::Infrastructure::Extensions::GetSafeConnectionString(*connectionString));

  Brastoke::Infrastructure::Migrations::Migration migration(*connectionString, Platform::Logging::Log::Pipeline());
  // Added before Start, so the handler is in place for the scripts reported during the run.
  migration.DiscoveredScriptsEventHandler.Add(
      [](const auto&, const DiscoveredScriptsEventArgs& e) { PrintScript(e); });
  Console::WriteLine("Applying migrations...");
  const auto result = migration.Start();

  const Platform::Logging::Logger log;
  if (result.Successful) {
    Console::WriteLine("Database migration completed.");
    log.Information("Database migration successful.");
    return;
  }
  // The log entry takes message and script as named properties; the console gets the same two
  // values as plain lines.
  log.Fatal("Database migration failed. {ErrorMessage} {ErrorScript}", result.ErrorMessage, result.ErrorScript);
  UseColor(ConsoleColor::Red);
  Console::WriteLine("Database migration failed. See logs for details.");
  Console::WriteLine("Error Message:");
  Console::WriteLine(result.ErrorMessage);
  Console::WriteLine("Error Script:");
  Console::WriteLine(result.ErrorScript);
}

}  // namespace VeltraneApi

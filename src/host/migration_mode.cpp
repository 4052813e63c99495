/*
 * Runs the database migration and tells the operator about it on the console, with the outcome
 * also going to the log. Migration checks the connection string, prints a header, subscribes
 * PrintScript to the discovered scripts and then starts the upgrade. It needs the logger to be
 * installed and the command-line flags to be set beforehand, because it hands the log pipeline to
 * the migration and PrintScript reads VerboseMode. A failed upgrade returns normally, so the
 * caller carries on as it does after a successful one.
 */
#include "host/migration_mode.hpp"

#include <chrono>
#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "host/program.hpp"
#include "infrastructure/migration/migration.hpp"
#include "platform/cli/console.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/extensions/connection_string_extensions.hpp"

namespace VeltraneApi {
namespace {

using Brastoke::Infrastructure::Migrations::DiscoveredScriptsEventArgs;
namespace Console = Platform::Cli::Console;
using Platform::Cli::ConsoleColor;

// Resets first, so that no earlier console colour setting carries over into the new one.
void UseColor(ConsoleColor color) {
  Console::ResetColor();
  Console::SetForegroundColor(color);
}

std::string LocalDateAndTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  // localtime_r fills the caller's own struct, whereas localtime would share a static one between
  // threads.
  localtime_r(&now, &local);
  std::ostringstream text;
  try {
    text.imbue(std::locale(""));
  } catch (const std::runtime_error&) {
    // An unknown locale in the environment leaves the classic one.
  }
  // "%c" prints date and time in the form of the stream's locale, which is why the locale is set
  // before this.
  text << std::put_time(&local, "%c");
  return text.str();
}

void PrintScript(const DiscoveredScriptsEventArgs& script) {
  Console::WriteLine("Discovered scripts...");
  Console::WriteLine("Script Name: " + script.Name);
  if (Program::VerboseMode) {
    Console::WriteLine("Script Content: " + script.Contents);
  }
}

}  // namespace

void Migration(const Platform::Config::Configuration& configuration, const std::vector<std::string>&) {
  const auto connectionString = configuration.Get("ConnectionStrings:MainConnection");
  // A missing setting and an empty one are treated alike, and both end here before a migration
  // object is made.
  if (!connectionString || connectionString->empty()) {
    UseColor(ConsoleColor::Red);
    Console::WriteLine("Connection string is null or empty.");
    return;
  }

  UseColor(ConsoleColor::Green);
  Console::WriteLine(std::string(50, '-'));
  Console::WriteLine("Starting database migration...");
  Console::WriteLine("Date: " + LocalDateAndTime());
  // The console gets the result of GetSafeConnectionString, not the raw string that the migration
  // below connects with.
  Console::WriteLine("ConnectionString: " +
                     Brastoke::Shared::Infrastructure::Extensions::GetSafeConnectionString(*connectionString));

  Brastoke::Infrastructure::Migrations::Migration migration(*connectionString, Platform::Logging::Log::Pipeline());
  // Added before Start, so that scripts announced during the run reach PrintScript.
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
  log.Fatal("Database migration failed. {ErrorMessage} {ErrorScript}", result.ErrorMessage, result.ErrorScript);
  UseColor(ConsoleColor::Red);
  Console::WriteLine("Database migration failed. See logs for details.");
  Console::WriteLine("Error Message:");
  Console::WriteLine(result.ErrorMessage);
  Console::WriteLine("Error Script:");
  Console::WriteLine(result.ErrorScript);
}

}  // namespace VeltraneApi

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/logging/logger.hpp"
#include "platform/migrations/event.hpp"
#include "platform/migrations/sql_script.hpp"
#include "platform/migrations/upgrade_engine.hpp"

namespace Brastoke::Infrastructure::Migrations {

struct DiscoveredScriptsEventArgs : Platform::Migrations::EventArgs {
  DiscoveredScriptsEventArgs(std::string name, std::string contents)
      : Name(std::move(name)), Contents(std::move(contents)) {}
  std::string Name;
  std::string Contents;
};

struct DatabaseUpgradeResult {
  bool Successful = false;
  std::string ErrorMessage;
  std::string ErrorScript;
};

/// Applies the embedded scripts of the program and of the migration modules beside it to one database.
/// Created for one run: the modules are collected at construction, `Start` is called once.
class Migration {
 public:
  /// Logs through `loggerFactory` under the category "Brastoke.Infrastructure.Migrations.Migration".
  /// Throws Platform::ArgumentNullException naming "connectionString" when it is empty, or
  /// "loggerFactory" when that is null.
  Migration(std::string connectionString, std::shared_ptr<Platform::Logging::LoggerPipeline> loggerFactory);

  /// Raised by `Start` once per discovered script, before any script runs.
  Platform::Migrations::Event<Migration, DiscoveredScriptsEventArgs> DiscoveredScriptsEventHandler;

  /// Runs the upgrade on the calling thread. A failed upgrade is reported by the result; errors outside
  /// it (building the engine, listing scripts, an event subscriber) are thrown.
  DatabaseUpgradeResult Start();

  /// Reports a script the engine ran. Throws std::bad_cast for a notification of another kind.
  void Upgrader_ScriptExecuted(const Platform::Migrations::UpgradeEngine& sender,
                               const Platform::Migrations::EventArgs& e);

  /// The modules that carry scripts, collected at construction.
  const Platform::Migrations::Modules& GetAssemblies() const { return assemblies_; }

 private:
  Platform::Logging::Logger logger_;
  std::vector<std::filesystem::path> moduleFolders_;
  std::vector<std::string> sortPatterns_{"Brastoke.Migrations.*"};
  std::string connectionString_;
  Platform::Migrations::Modules assemblies_;
};

}  // namespace Brastoke::Infrastructure::Migrations

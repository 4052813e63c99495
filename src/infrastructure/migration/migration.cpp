/*
 * Runs one database upgrade from scripts held in the program and its modules. The constructor
 * checks its inputs and collects the modules once; Start hands that list to three script
 * providers, each with its own name filter, and builds an upgrade engine from them that writes to
 * the console. Subscribers see the discovered scripts before the upgrade begins, and the engine's
 * outcome becomes a plain result once any failure is logged.
 */
#include "infrastructure/migration/migration.hpp"

#include <iostream>
#include <memory>

#include "infrastructure/migration/embedded_scripts_provider.hpp"
#include "infrastructure/migration/migration_modules.hpp"
#include "infrastructure/migration/script_filters.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/migrations/embedded_resource_script_provider.hpp"

namespace Brastoke::Infrastructure::Migrations {
namespace {

using Platform::Migrations::ScriptType;

// Ordinary scripts get run groups 1, 2, 3 and so on by position, so this number stays above theirs
// for up to 999998 scripts.
constexpr int kRunAlwaysRunGroup = 999999;
constexpr const char* kJournalTable = "migration_version";

std::string RequireConnectionString(std::string connectionString) {
  if (connectionString.empty()) {
    throw Platform::ArgumentNullException("connectionString");
  }
  return connectionString;
}

Platform::Logging::Logger MakeLogger(std::shared_ptr<Platform::Logging::LoggerPipeline> loggerFactory) {
  if (loggerFactory == nullptr) {
    throw Platform::ArgumentNullException("loggerFactory");
  }
  return Platform::Logging::Logger(std::move(loggerFactory), "Brastoke.Infrastructure.Migrations.Migration");
}

}  // namespace

// Members initialise in the order the class declares them: logger_ first, then moduleFolders_,
// connectionString_ and assemblies_. A null logger factory is therefore reported before an empty
// connection string, no library is loaded until both checks pass, and moduleFolders_ must stay
// declared above assemblies_, which is built from it.
Migration::Migration(std::string connectionString,
                     std::shared_ptr<Platform::Logging::LoggerPipeline> loggerFactory)
    : logger_(MakeLogger(std::move(loggerFactory))),
      moduleFolders_{BaseFolder(), BaseFolder() / "modules"},
      connectionString_(RequireConnectionString(std::move(connectionString))),
      assemblies_(CollectModules(moduleFolders_)) {}

DatabaseUpgradeResult Migration::Start() {
  logger_.Debug("Start");
  Platform::Migrations::UpgradeConfiguration configuration;
  configuration.ConnectionString = connectionString_;
  configuration.ScriptProviders = {
      std::make_shared<HistoricEmbeddedScriptsProvider>(assemblies_, IsHistoricScript, Platform::Migrations::Utf8,
                                                        Platform::Migrations::SqlScriptOptions{ScriptType::RunOnce}),
      std::make_shared<EmbeddedScriptsProvider>(assemblies_, IsOrdinaryScript, Platform::Migrations::Utf8,
                                                Platform::Migrations::SqlScriptOptions{ScriptType::RunOnce},
                                                sortPatterns_),
      std::make_shared<Platform::Migrations::EmbeddedResourceScriptProvider>(
          assemblies_, IsRunAlwaysScript, Platform::Migrations::Utf8,
          Platform::Migrations::SqlScriptOptions{ScriptType::RunAlways, kRunAlwaysRunGroup}),
  };
  configuration.JournalTable = kJournalTable;
  configuration.Log = Platform::Migrations::LogToConsole(std::cout);
  configuration.LogScriptOutput = true;

  Platform::Migrations::UpgradeEngine upgrader(std::move(configuration));
  // The handler captures this, which holds because the engine is a local of Start and is gone when
  // the call returns.
  upgrader.ScriptExecuted.Add([this](const auto& sender, const auto& e) { Upgrader_ScriptExecuted(sender, e); });

  auto discovered = upgrader.GetDiscoveredScripts();
  if (DiscoveredScriptsEventHandler.HasSubscribers()) {
    for (const auto& script : discovered) {
      DiscoveredScriptsEventHandler.Raise(*this, DiscoveredScriptsEventArgs(script.Name, script.Contents));
    }
  }

  auto result = upgrader.PerformUpgrade();
  if (result.Successful) {
    return {true, {}, {}};
  }
  // A failure without a script to blame leaves this text empty.
  std::string errorScript = result.ErrorScript ? result.ErrorScript->Name : std::string();
  logger_.Error("False");
  logger_.Error(result.ErrorMessage);
  logger_.Error(errorScript);
  return {false, result.ErrorMessage, errorScript};
}

void Migration::Upgrader_ScriptExecuted(const Platform::Migrations::UpgradeEngine&,
                                        const Platform::Migrations::EventArgs& e) {
  const auto& executed = dynamic_cast<const Platform::Migrations::ScriptExecutedEventArgs&>(e);
  std::cout << "Script executed: " << executed.Script.Name << std::endl;
  logger_.Debug("ScriptExecuted: {Name}; {Contents} ", executed.Script.Name, executed.Script.Contents);
}

}  // namespace Brastoke::Infrastructure::Migrations

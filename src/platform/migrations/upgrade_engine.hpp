#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/migrations/connection_manager.hpp"
#include "platform/migrations/event.hpp"
#include "platform/migrations/sql_script.hpp"

namespace Platform::Migrations {

/// Where the engine reports its progress, one line at a time.
using UpgradeLog = std::function<void(std::string_view line)>;

/// Progress lines on a console stream, in whatever colour is in force.
UpgradeLog LogToConsole(std::ostream& out);

struct UpgradeConfiguration {
  std::string ConnectionString;
  std::vector<std::shared_ptr<IScriptProvider>> ScriptProviders;
  /// The journal of run-once scripts, a table in the connection's default schema.
  std::string JournalTable;
  /// Empty for no progress output.
  UpgradeLog Log;
  /// Also hand the server's notices raised by the scripts to the log.
  bool LogScriptOutput = false;
};

struct UpgradeResult {
  bool Successful = false;
  std::string ErrorMessage;
  std::optional<SqlScript> ErrorScript;
};

struct ScriptExecutedEventArgs : EventArgs {
  ScriptExecutedEventArgs(const SqlScript& script, Migrations::ConnectionManager& connectionManager)
      : Script(script), ConnectionManager(connectionManager) {}
  const SqlScript& Script;
  Migrations::ConnectionManager& ConnectionManager;
};

/// Runs the scripts of its sources in order of run group, then name: run-once scripts that the journal
/// holds are left out, the rest run one after the other on one connection, each run-once script is
/// journaled after it ran, and the first failing script ends the run.
class UpgradeEngine {
 public:
  explicit UpgradeEngine(UpgradeConfiguration configuration);

  /// Raised after each script ran and was journaled, with a ScriptExecutedEventArgs.
  Event<UpgradeEngine, EventArgs> ScriptExecuted;

  /// The scripts of every source, source by source, each in its source's order.
  std::vector<SqlScript> GetDiscoveredScripts();

  /// Never throws for a failure of the database or of a script: the result carries it.
  UpgradeResult PerformUpgrade();

 private:
  std::vector<SqlScript> ScriptsToExecute(const std::vector<std::string>& executed);
  std::vector<std::string> GetExecutedScripts();
  void StoreExecutedScript(const SqlScript& script);
  void Log(std::string_view line) const;

  UpgradeConfiguration configuration_;
  ConnectionManager connectionManager_;
  std::string quotedJournalTable_;
  bool journalExists_ = false;
};

}  // namespace Platform::Migrations

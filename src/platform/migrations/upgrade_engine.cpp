/*
 * Brings a database up to date by running the scripts that its journal table does not yet list.
 * PerformUpgrade reads the journal, collects the providers' scripts, drops run-once scripts
 * already journaled, sorts the rest, then runs, journals and announces each in turn on the one
 * connection. A std::exception along the way ends the run and is returned in the result.
 * journalExists_ is set when the journal is read and again when the table is created, so reading
 * must come before storing.
 */
#include "platform/migrations/upgrade_engine.hpp"

#include <algorithm>
#include <ostream>
#include <tuple>

namespace Platform::Migrations {
namespace {

// Inner double quotes are doubled, so a"b becomes "a""b" and stays one identifier in the SQL it is
// joined into.
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

// Binary search, so executed must be in the ascending order GetExecutedScripts gives it.
bool Journaled(const std::vector<std::string>& executed, const std::string& name) {
  return std::ranges::binary_search(executed, name);
}

}  // namespace

// The returned function keeps a reference, so the stream must outlive it.
UpgradeLog LogToConsole(std::ostream& out) {
  return [&out](std::string_view line) { out << line << std::endl; };
}

UpgradeEngine::UpgradeEngine(UpgradeConfiguration configuration)
    : configuration_(std::move(configuration)),
      connectionManager_(configuration_.ConnectionString),
      quotedJournalTable_(QuoteIdentifier(configuration_.JournalTable)) {}

std::vector<SqlScript> UpgradeEngine::GetDiscoveredScripts() {
  std::vector<SqlScript> scripts;
  for (const auto& provider : configuration_.ScriptProviders) {
    std::ranges::move(provider->GetScripts(connectionManager_), std::back_inserter(scripts));
  }
  return scripts;
}

UpgradeResult UpgradeEngine::PerformUpgrade() {
  UpgradeResult result;
  std::vector<SqlScript> scripts;
  const SqlScript* current = nullptr;
  try {
    Log("Upgrading the database");
    scripts = ScriptsToExecute(GetExecutedScripts());
    if (scripts.empty()) {
      Log("No scripts to run");
      result.Successful = true;
      return result;
    }
    const auto output = [this](std::string_view line) {
      if (configuration_.LogScriptOutput) {
        Log(line);
      }
    };
    for (const auto& script : scripts) {
      // Points into scripts, which is declared outside the try so that the catch can still read
      // it.
      current = &script;
      Log("Running script '" + script.Name + "'");
      connectionManager_.ExecuteScript(script.Contents, output);
      StoreExecutedScript(script);
      // Handlers run inside the try: an exception from one ends the run with this script as
      // ErrorScript.
      ScriptExecuted.Raise(*this, ScriptExecutedEventArgs(script, connectionManager_));
    }
    current = nullptr;
    Log("Upgrade completed");
    result.Successful = true;
  } catch (const std::exception& error) {
    if (current != nullptr) {
      result.ErrorScript = *current;
      Log("Script '" + current->Name + "' failed");
    }
    Log(std::string("Upgrade failed: ") + error.what());
    result.ErrorMessage = error.what();
  }
  return result;
}

std::vector<SqlScript> UpgradeEngine::ScriptsToExecute(const std::vector<std::string>& executed) {
  auto scripts = GetDiscoveredScripts();
  std::erase_if(scripts, [&executed](const SqlScript& script) {
    return script.Options.ScriptType == ScriptType::RunOnce && Journaled(executed, script.Name);
  });
  // Group comes before name: group 50 runs ahead of group 100 whatever the names are.
  std::ranges::stable_sort(scripts, {}, [](const SqlScript& script) {
    return std::tie(script.Options.RunGroupOrder, script.Name);
  });
  return scripts;
}

std::vector<std::string> UpgradeEngine::GetExecutedScripts() {
  Log("Reading the journal " + quotedJournalTable_);
  // The lookup compares the plain table name as a parameter; the quoted form is for SQL text.
  journalExists_ = !connectionManager_
                        .QueryColumn("SELECT 1 FROM information_schema.tables "
                                     "WHERE table_schema = current_schema() AND table_name = $1",
                                     {configuration_.JournalTable})
                        .empty();
  if (!journalExists_) {
    Log("Journal table " + quotedJournalTable_ + " does not exist yet");
    return {};
  }
  auto executed = connectionManager_.QueryColumn("SELECT scriptname FROM " + quotedJournalTable_);
  // Sorted here rather than by the query, because the binary search needs C++ string order and not
  // the database's collation.
  std::ranges::sort(executed);
  return executed;
}

// The table is made after the first script of either type has run; only run-once scripts get a
// row.
void UpgradeEngine::StoreExecutedScript(const SqlScript& script) {
  if (!journalExists_) {
    Log("Creating the journal table " + quotedJournalTable_);
    connectionManager_.ExecuteScript("CREATE TABLE " + quotedJournalTable_ +
                                         " (schemaversionsid serial NOT NULL,"
                                         " scriptname character varying(255) NOT NULL,"
                                         " applied timestamp without time zone NOT NULL,"
                                         " CONSTRAINT " +
                                         QuoteIdentifier("PK_" + configuration_.JournalTable + "_Id") +
                                         " PRIMARY KEY (schemaversionsid))",
                                     {});
    journalExists_ = true;
  }
  if (script.Options.ScriptType == ScriptType::RunOnce) {
    connectionManager_.QueryColumn(
        "INSERT INTO " + quotedJournalTable_ + " (scriptname, applied) VALUES ($1, LOCALTIMESTAMP)", {script.Name});
  }
}

void UpgradeEngine::Log(std::string_view line) const {
  if (configuration_.Log) {
    configuration_.Log(line);
  }
}

}  // namespace Platform::Migrations

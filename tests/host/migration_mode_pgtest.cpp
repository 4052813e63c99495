/*
 * Runs the service executable as a child process and checks what a database migration prints,
 * which exit code it ends with and what it leaves in the database. A test writes the settings into
 * a fresh folder, runs the process to its end or to a SIGTERM, and then searches the captured text
 * line by line with small prefix helpers. Because those helpers keep the order of the output,
 * comparing their result with the list of script names also checks the order of execution. Tests
 * with a database take it from the fixture and query it directly once the service has ended.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/migration_script_names.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drops one trailing carriage return, so CRLF and LF output compare alike. Blank lines stay, but a
// final line break adds no extra entry: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Matches the start of a line, not the whole of it, so a heading is counted whatever text follows.
// The same words later in a line do not count, which keeps "LOG FTL Database migration failed."
// apart from the plain console message.
std::size_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::ranges::count_if(lines, [&prefix](const std::string& line) { return line.starts_with(prefix); });
}

/// The line right after the first line equal to `heading` ("<none>" when there is none).
std::string After(const std::vector<std::string>& lines, const std::string& heading) {
  // The second condition covers a heading on the last line, where reading the next element would
  // run past the end.
  auto found = std::ranges::find(lines, heading);
  return found == lines.end() || found + 1 == lines.end() ? "<none>" : *(found + 1);
}

// An exit code of -1 means that the process did not end within the time Run allows.
struct Outcome {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
  std::vector<std::string> OutLines() const { return Lines(Out); }
};

/// The service executable in a folder of its own with the settings file beside it, as the service reads
/// "appsettings.json" from its own folder.
class ServiceFolder {
 public:
  explicit ServiceFolder(const std::string& mainConnection, bool withConnection = true) {
    // Leaving the section out and giving it an empty value are separate cases. The trailing comma
    // belongs to the optional part, so the JSON stays valid without it.
    const std::string connectionStrings =
        withConnection ? "\"ConnectionStrings\": {\"MainConnection\": \"" + mainConnection + "\"}," : "";
    // The "LOG " prefix in the template is what lets the tests tell logger events from lines
    // written straight to the console.
    folder_.WriteFile("appsettings.json",
                      "{" + connectionStrings +
                          "\"Serilog\": {\"MinimumLevel\": \"Information\", \"WriteTo\": [{\"Name\": \"Console\", "
                          "\"Args\": {\"outputTemplate\": \"LOG {Level:u3} {Message}{NewLine}\"}}]}}");
  }

  const fs::path& Root() const { return folder_.Path(); }

  /// Runs the service to its end, or stops it (SIGTERM) once standard output shows `stopWhen`.
  Outcome Run(std::vector<std::string> args, const std::string& environment = {}, const std::string& stopWhen = {}) {
    std::vector<std::pair<std::string, std::string>> variables;
    if (!environment.empty()) variables.emplace_back("ASPNETCORE_ENVIRONMENT", environment);
    Tests::ServiceProcess process(folder_, std::move(args), std::move(variables));
    // If the text does not appear within 60 seconds no signal is sent, and the wait below then
    // decides the outcome.
    if (!stopWhen.empty() && process.WaitForOutput(stopWhen, 60s)) process.Signal(SIGTERM);
    Outcome outcome;
    // The exit is awaited before the output is copied, so both streams hold what the process wrote
    // up to its end.
    outcome.ExitCode = process.WaitForExit(60s).value_or(-1);
    outcome.Out = process.StandardOutput();
    outcome.Err = process.StandardError();
    return outcome;
  }

 private:
  Tests::ServiceFolder folder_;
};

// The order of this list matters: the first three scripts run once and are recorded, while those
// from index 3 on run again each time.
const std::vector<std::string>& kScriptNames = Tests::kMigrationScriptNames;

// Returns the rest of each matching line in output order, so a comparison with a list notices
// missing, repeated and reordered entries.
std::vector<std::string> Following(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) {
      found.push_back(line.substr(prefix.size()));
    }
  }
  return found;
}

class MigrationModeTest : public ::testing::Test {
 protected:
  std::string Query(const std::string& sql) { return Tests::QueryScalar(database_.LibpqConnectionString(), sql); }
  std::string Password() const {
    const auto& text = database_.ConnectionString();
    // Takes the text from behind the nine characters of "Password=" to the end, so the password
    // must be the last setting in the connection string.
    return text.substr(text.find("Password=") + 9);
  }

  Tests::TestDatabase database_{"migration_mode"};
};

TEST(MigrationModeWithoutDatabase, AMissingOrEmptyConnectionStringIsOneLineAndExitCodeZero) {
  // False leaves the setting out of the file, true writes it as an empty string; both must give
  // the same result.
  for (bool withConnection : {false, true}) {
    SCOPED_TRACE(withConnection ? "empty" : "absent");
    ServiceFolder service("", withConnection);
    auto outcome = service.Run({"--migration"});
    EXPECT_EQ(outcome.ExitCode, 0);
    auto lines = outcome.OutLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Connection string is null or empty.");
    EXPECT_EQ(Count(lines, "Connection string is null or empty."), 1u);
    // The message comes from the console alone; no logger event may accompany it.
    EXPECT_EQ(Count(lines, "LOG "), 0u) << outcome.Out;
    EXPECT_EQ(outcome.Out.find('\x1b'), std::string::npos) << "colours on a redirected output";
  }
}

TEST_F(MigrationModeTest, ReportsEachDiscoveredScriptAndTheOutcomeWithTheMaskedPassword) {
  ServiceFolder service(database_.ConnectionString());
  auto outcome = service.Run({"--migration"});
  EXPECT_EQ(outcome.ExitCode, 0);
  auto lines = outcome.OutLines();
  // The heading is printed once per script, not once per run, hence seven.
  EXPECT_EQ(Count(lines, "Discovered scripts..."), 7u);
  EXPECT_EQ(Following(lines, "Script Name: "), kScriptNames);
  EXPECT_EQ(Count(lines, "Script Content: "), 0u);
  EXPECT_EQ(Following(lines, "Script executed: "), kScriptNames);
  EXPECT_EQ(Count(lines, std::string(50, '-')), 1u);
  EXPECT_EQ(Count(lines, "Starting database migration..."), 1u);
  const auto date = Following(lines, "Date: ");
  ASSERT_EQ(date.size(), 1u);
  // The invariant general format, as in "12/21/2026 22:15:28".
  EXPECT_TRUE(std::regex_match(date[0], std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << date[0];
  EXPECT_EQ(Count(lines, "Applying migrations..."), 1u);
  EXPECT_EQ(Count(lines, "Database migration completed."), 1u);
  EXPECT_EQ(Count(lines, "LOG INF Database migration successful."), 1u) << outcome.Out;
  const auto shown = Following(lines, "ConnectionString: ");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Password=****"), std::string::npos) << shown[0];
  // Searches the whole output, log events included, and not just the masked line.
  EXPECT_EQ(outcome.Out.find(Password()), std::string::npos);
  EXPECT_NE(shown[0].find("Database=" + database_.Name()), std::string::npos) << shown[0];
  // Of the seven scripts only the first three leave a row, so the other four are due again on the
  // next run.
  EXPECT_EQ(Query("SELECT count(*) FROM migration_version"), "3");

  auto second = service.Run({"-m"});
  auto secondLines = second.OutLines();
  EXPECT_EQ(Count(secondLines, "Discovered scripts..."), 7u);
  // The second run finds three recorded scripts and executes the remaining 7 - 3 = 4.
  EXPECT_EQ(Following(secondLines, "Script executed: "),
            std::vector<std::string>(kScriptNames.begin() + 3, kScriptNames.end()));
}

TEST_F(MigrationModeTest, VerboseFollowsEachNameWithTheScriptText) {
  ServiceFolder service(database_.ConnectionString());
  auto lines = service.Run({"-m", "-v"}).OutLines();
  EXPECT_EQ(Count(lines, "Script Content: "), 7u);
  // The script text starts on the heading's own line and continues on the lines below it.
  EXPECT_EQ(After(lines, "Script Name: " + kScriptNames[0]), "Script Content: /*");
  EXPECT_EQ(Count(lines, "CREATE TABLE IF NOT EXISTS \"schema\" ("), 1u);
}

TEST_F(MigrationModeTest, AFailingScriptIsShownUnderItsHeadingsAndLoggedAsFatal) {
  ServiceFolder service(database_.ConnectionString());
  ASSERT_EQ(service.Run({"--migration"}).ExitCode, 0);
  // Removing the row makes the first script look new while its tables still exist, so running it
  // again fails on a relation that is already there.
  Query("DELETE FROM migration_version WHERE scriptname = '" + kScriptNames[0] + "'");
  auto outcome = service.Run({"--migration", "true"});
  // A failed migration also ends with 0, so a caller has to read the output to notice it.
  EXPECT_EQ(outcome.ExitCode, 0);
  auto lines = outcome.OutLines();
  const std::string message = "42P07: relation \"entity_definition\" already exists";
  EXPECT_EQ(Count(lines, "Database migration failed. See logs for details."), 1u) << outcome.Out;
  EXPECT_EQ(After(lines, "Error Message:"), message);
  EXPECT_EQ(After(lines, "Error Script:"), kScriptNames[0]);
  // The template prints {Message} without a format, which puts string values in quotes and escapes
  // the quotes inside them; hence the backslashes here and none in the console message.
  EXPECT_EQ(Count(lines, "LOG FTL Database migration failed. \"" + std::string("42P07: relation \\\"entity_definition\\\" "
                                                                               "already exists\" \"") +
                             kScriptNames[0] + "\""),
            1u)
      << outcome.Out;
  EXPECT_EQ(Count(lines, "Database migration completed."), 0u);
}

TEST_F(MigrationModeTest, ModulesBesideTheExecutableAddTheirScripts) {
  ServiceFolder service(database_.ConnectionString());
  fs::create_directories(service.Root() / "modules");
  fs::copy_file(FIXTURE_MODULE_FILE, service.Root() / "modules" / "Brastoke.Migrations.Fixture.Migrations.so");
  auto lines = service.Run({"--migration"}).OutLines();
  // Seven scripts of the service and three of the module.
  EXPECT_EQ(Count(lines, "Discovered scripts..."), 10u);
  // The module's scripts run between the third and the fourth built-in one, so they come after the
  // run-once scripts and before the repeating ones. Their order is not alphabetical: 00001
  // precedes 00000_old.
  EXPECT_EQ(Following(lines, "Script executed: "),
            (std::vector<std::string>{kScriptNames[0], kScriptNames[1], kScriptNames[2],
                                      "Brastoke.Migrations.Fixture.Migrations.00001_fixture.sql",
                                      "Brastoke.Migrations.Fixture.Migrations.00000_old.sql",
                                      "Brastoke.Migrations.Fixture.Migrations.StoredProcedures.fixture_always.sql",
                                      kScriptNames[3], kScriptNames[4], kScriptNames[5], kScriptNames[6]}));
  // The result must not contain "never_runs"; a table of that name would show that a script meant
  // to be left out was executed.
  EXPECT_EQ(Query("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
                  "WHERE table_schema = 'public' AND table_name LIKE 'fixture%' OR table_name = 'never_runs'"),
            "fixture_historic,fixture_ordinary");
}

TEST_F(MigrationModeTest, DevelopmentMigratesAtStartAndStartsTheWebHostWhateverTheOutcome) {
  struct Case {
    const char* title;
    std::string environment;
    std::string connection;
    std::size_t executed;
  };
  // The refused connection yields no script but must not keep the web host from starting. On a
  // database that is already migrated, a run would still show the four repeating scripts, so zero
  // in the last case proves that the migration was skipped and that the environment name is
  // case-sensitive here.
  const Case cases[] = {
      {"Development", "Development", database_.ConnectionString(), kScriptNames.size()},
      {"Development with a failing migration", "Development", "Host=127.0.0.1;Port=1;Database=none;Username=none",
       0},
      {"another letter case", "development", database_.ConnectionString(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ServiceFolder service(c.connection);
    auto outcome = service.Run({}, c.environment, "listening on");
    auto lines = outcome.OutLines();
    EXPECT_EQ(Following(lines, "Script executed: ").size(), c.executed) << outcome.Out;
    // Tells a migration that was tried and failed, which prints this line, from one that was not
    // tried.
    EXPECT_EQ(Count(lines, "Applying migrations..."), c.environment == "Development" ? 1u : 0u) << outcome.Out;
    EXPECT_NE(outcome.Out.find("listening on"), std::string::npos) << outcome.Out << outcome.Err;
  }
}

}  // namespace

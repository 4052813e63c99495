/*
 * Runs the upgrade engine against a PostgreSQL database and checks which scripts ran, in what
 * order, what was journaled and what the schema holds afterwards. Upgrade turns lists of scripts
 * into providers, builds a new engine for the call and collects the result, the executed names and
 * the log lines in a Run. The tests compare these with the journal table and the catalogs, read by
 * separate queries. The database object belongs to the fixture, so repeated upgrades within one
 * test work on the same database.
 */
#include "platform/migrations/upgrade_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/test_database.hpp"

namespace {

using namespace Platform::Migrations;

// Hands out a copy of a fixed list and ignores the connection manager, so asking again gives the
// same scripts.
class ListedScripts : public IScriptProvider {
 public:
  explicit ListedScripts(std::vector<SqlScript> scripts) : scripts_(std::move(scripts)) {}
  std::vector<SqlScript> GetScripts(ConnectionManager&) override { return scripts_; }

 private:
  std::vector<SqlScript> scripts_;
};

// A script of this type is journaled by name and skipped by later upgrades.
SqlScript Once(std::string name, std::string sql, int group) {
  return {std::move(name), std::move(sql), {ScriptType::RunOnce, group}};
}

// A script of this type runs in each upgrade and leaves no journal entry.
SqlScript Always(std::string name, std::string sql, int group) {
  return {std::move(name), std::move(sql), {ScriptType::RunAlways, group}};
}

class UpgradeEngineTest : public ::testing::Test {
 protected:
  struct Run {
    UpgradeResult Result;
    std::vector<std::string> Executed;
    std::vector<std::string> Log;
  };

  // Each inner list becomes a provider of its own. The lists are taken by value, so a caller can
  // pass the same sources again for a second run. An empty connection string stands for the
  // fixture's database.
  Run Upgrade(std::vector<std::vector<SqlScript>> sources, std::string connectionString = {}) {
    UpgradeConfiguration configuration;
    configuration.ConnectionString = connectionString.empty() ? database_.ConnectionString() : connectionString;
    for (auto& scripts : sources) {
      configuration.ScriptProviders.push_back(std::make_shared<ListedScripts>(std::move(scripts)));
    }
    // Journal() and the layout test query the table by this name, so they must change together.
    configuration.JournalTable = "migration_version";
    Run run;
    // Both callbacks write into run, which is declared before the engine and therefore outlives
    // it.
    configuration.Log = [&run](std::string_view line) { run.Log.emplace_back(line); };
    configuration.LogScriptOutput = true;
    UpgradeEngine engine(std::move(configuration));
    engine.ScriptExecuted.Add([&run](const UpgradeEngine&, const EventArgs& args) {
      // The event passes the base type. Casting to a reference throws std::bad_cast if the
      // arguments are of another kind, instead of giving a null pointer.
      run.Executed.push_back(dynamic_cast<const ScriptExecutedEventArgs&>(args).Script.Name);
    });
    run.Result = engine.PerformUpgrade();
    return run;
  }

  std::string Query(const std::string& sql) { return Tests::QueryScalar(database_.LibpqConnectionString(), sql); }

  std::string Journal() {
    // Ordering by the serial key shows the order in which scripts were journaled, and coalesce
    // turns an empty journal into an empty string.
    return Query("SELECT coalesce(string_agg(scriptname, ',' ORDER BY schemaversionsid), '') FROM migration_version");
  }

  Tests::TestDatabase database_{"upgrade_engine"};
};

TEST_F(UpgradeEngineTest, RunsByRunGroupThenNameAndJournalsOnlyRunOnceScripts) {
  // The scripts are spread over two providers and out of order, so the expected sequence needs one
  // sort across both. once.a in group 1 creates the table the others insert into; once.b and
  // once.c share group 2 and are ordered by name although they come from different providers.
  const std::vector<std::vector<SqlScript>> sources{
      {Always("always.b", "INSERT INTO log VALUES ('always.b')", 999999), Once("once.b", "INSERT INTO log VALUES ('once.b')", 2)},
      {Once("once.a", "CREATE TABLE log (name text, at serial)", 1), Once("once.c", "INSERT INTO log VALUES ('once.c')", 2),
       Always("always.a", "INSERT INTO log VALUES ('always.a')", 999999)},
  };
  auto first = Upgrade(sources);
  ASSERT_TRUE(first.Result.Successful) << first.Result.ErrorMessage;
  EXPECT_EQ(first.Executed, (std::vector<std::string>{"once.a", "once.b", "once.c", "always.a", "always.b"}));
  EXPECT_EQ(Journal(), "once.a,once.b,once.c");

  auto second = Upgrade(sources);
  ASSERT_TRUE(second.Result.Successful) << second.Result.ErrorMessage;
  EXPECT_EQ(second.Executed, (std::vector<std::string>{"always.a", "always.b"}));
  EXPECT_EQ(Journal(), "once.a,once.b,once.c");
  // The serial column gives the order of the inserts. once.a only creates the table and so leaves
  // no row, and the two "always" scripts appear once for each upgrade.
  EXPECT_EQ(Query("SELECT string_agg(name, ',' ORDER BY at) FROM log"),
            "once.b,once.c,always.a,always.b,always.a,always.b");
}

TEST_F(UpgradeEngineTest, StopsAtTheFirstFailingScriptAndKeepsWhatRanBefore) {
  auto run = Upgrade({{Once("1.first", "CREATE TABLE kept (id integer)", 1),
                       Once("2.broken", "CREATE TABLE half (id integer); SELEC 1", 2),
                       Once("3.never", "CREATE TABLE never (id integer)", 3)}});
  EXPECT_FALSE(run.Result.Successful);
  ASSERT_TRUE(run.Result.ErrorScript.has_value());
  EXPECT_EQ(run.Result.ErrorScript->Name, "2.broken");
  // 42601 is PostgreSQL's code for a syntax error.
  EXPECT_NE(run.Result.ErrorMessage.find("42601"), std::string::npos) << run.Result.ErrorMessage;
  EXPECT_NE(run.Result.ErrorMessage.find("SELEC"), std::string::npos) << run.Result.ErrorMessage;
  EXPECT_EQ(run.Executed, (std::vector<std::string>{"1.first"}));
  EXPECT_EQ(Journal(), "1.first");
  EXPECT_EQ(Query("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
                  "WHERE table_schema = 'public'"),
            "kept,migration_version");
}

TEST_F(UpgradeEngineTest, CreatesTheJournalWithItsFixedLayout) {
  ASSERT_TRUE(Upgrade({{Once("only", "SELECT 1", 1)}}).Result.Successful);
  // The length is null for columns that are not character types. Without coalesce the whole
  // concatenation would be null, and string_agg would drop that column from the list.
  EXPECT_EQ(Query("SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable || ' ' || "
                  "coalesce(character_maximum_length::text, '-'), ', ' ORDER BY ordinal_position) "
                  "FROM information_schema.columns WHERE table_name = 'migration_version'"),
            "schemaversionsid integer NO -, scriptname character varying NO 255, "
            "applied timestamp without time zone NO -");
  EXPECT_EQ(Query("SELECT conname || ' ' || contype::text || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
                  "WHERE conrelid = 'migration_version'::regclass"),
            "PK_migration_version_Id p PRIMARY KEY (schemaversionsid)");
  EXPECT_EQ(Query("SELECT column_default LIKE 'nextval(%' FROM information_schema.columns "
                  "WHERE table_name = 'migration_version' AND column_name = 'schemaversionsid'"),
            "t");
  // The column has no time zone, so it is compared with LOCALTIMESTAMP rather than now().
  EXPECT_EQ(Query("SELECT count(*) FROM migration_version WHERE applied > LOCALTIMESTAMP - interval '1 minute'"),
            "1");
}

TEST_F(UpgradeEngineTest, HandsTheNoticesOfAScriptToTheLog) {
  auto run = Upgrade({{Always("notice", "DO $$ BEGIN RAISE NOTICE 'hello from the script'; END $$", 1)}});
  ASSERT_TRUE(run.Result.Successful) << run.Result.ErrorMessage;
  // The notice is expected as one whole log line: the severity, two spaces after the colon and no
  // line break at the end.
  EXPECT_NE(std::ranges::find(run.Log, "NOTICE:  hello from the script"), run.Log.end());
}

TEST_F(UpgradeEngineTest, AnEmptyScriptOrOneOfCommentsSucceeds) {
  auto run = Upgrade({{Once("empty", "", 1), Once("comments", "-- nothing\n/* at all */\n", 2)}});
  ASSERT_TRUE(run.Result.Successful) << run.Result.ErrorMessage;
  // Scripts with nothing to execute still count as run and are journaled.
  EXPECT_EQ(Journal(), "empty,comments");
}

TEST_F(UpgradeEngineTest, AnUnreachableServerIsAFailedResultWithoutAScript) {
  // Nothing is expected to listen on port 1, and the timeout limits the wait if the refusal does
  // not come at once. The failure has to arrive as a result, not as an exception, and names no
  // script because none was started.
  auto run = Upgrade({{Once("never", "SELECT 1", 1)}}, "Host=127.0.0.1;Port=1;Database=none;Username=none;Timeout=2");
  EXPECT_FALSE(run.Result.Successful);
  EXPECT_FALSE(run.Result.ErrorScript.has_value());
  EXPECT_FALSE(run.Result.ErrorMessage.empty());
  EXPECT_TRUE(run.Executed.empty());
}

}  // namespace

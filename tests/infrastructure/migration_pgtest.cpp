/*
 * Runs the migration against a PostgreSQL test database and checks what it reports, prints, logs
 * and leaves in the catalog. The Migrate helper observes one run through three channels at once: a
 * log sink, a handler on the discovered-scripts event and a capture of standard output. The tests
 * compare those records with the returned result and with what SQL reads back afterwards. A
 * derived fixture migrates and seeds rows first, then probes columns, constraints and keys with
 * plain SQL. The tests outside the fixtures cover an unreachable server and missing constructor
 * arguments, so they create no test database.
 */
#include "infrastructure/migration/migration.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/log_event.hpp"
#include "support/stdout_capture.hpp"
#include "support/test_database.hpp"

namespace {

using Brastoke::Infrastructure::Migrations::DatabaseUpgradeResult;
using Brastoke::Infrastructure::Migrations::DiscoveredScriptsEventArgs;
using Brastoke::Infrastructure::Migrations::Migration;
using Platform::Logging::LogLevel;

// The defaulted comparison lets a test match level, category and message in one EXPECT_EQ, for a
// single entry as well as for a whole vector of them.
struct Entry {
  LogLevel Level;
  std::string Category;
  std::string Message;
  bool operator==(const Entry&) const = default;
};

// Keeps only a reference to the caller's vector, so the vector must outlive every pipeline that
// owns this sink.
class CollectingSink : public Platform::Logging::LogSink {
 public:
  explicit CollectingSink(std::vector<Entry>& entries) : entries_(entries) {}
  // Being noexcept, this ends the process if anything inside throws, so a SourceContext property
  // must hold a string. An event without that property is stored with an empty category.
  void Emit(const Platform::Logging::LogEvent& event) noexcept override {
    std::string message;
    event.Template.Render(event.Properties, message, "l");
    std::string category;
    for (const auto& property : event.Properties) {
      if (property.Name == "SourceContext") {
        category = std::get<std::string>(property.Value);
      }
    }
    entries_.push_back({event.Level, category, message});
  }

 private:
  std::vector<Entry>& entries_;
};

// The minimum level has to be Verbose because the tests expect Debug entries such as "Start"; a
// higher threshold would drop them before they reach the sink. The pipeline owns the sink, while
// the entries stay with the caller.
std::shared_ptr<Platform::Logging::LoggerPipeline> Collecting(std::vector<Entry>& entries) {
  return Platform::Logging::LoggerConfiguration()
      .MinimumLevel(LogLevel::Verbose)
      .WriteTo(std::make_unique<CollectingSink>(entries))
      .CreateLogger();
}

constexpr const char* kCategory = "Brastoke.Infrastructure.Migrations.Migration";

// Listed in the order of execution. The journal is compared with exactly these names in this
// order, so a new run-once script belongs here at its sorted position.
const std::vector<std::string> kRunOnce{
    "Brastoke.Migrations.00001_kel_InitSchema.sql",
    "Brastoke.Migrations.00002_kel_create_masterdatatable.sql",
    "Brastoke.Migrations.99999_data_TEST.sql",
};
// The order is by character code, not alphabetical regardless of case: "schema_get" comes last
// because a lower-case "s" sorts after every upper-case letter. These scripts run on each
// migration and are not expected in the journal.
const std::vector<std::string> kRunAlways{
    "Brastoke.Migrations.StoredProcedures.MasterDataCreate.sql",
    "Brastoke.Migrations.StoredProcedures.SchemaCreate.sql",
    "Brastoke.Migrations.StoredProcedures.SchemaDefinitionCreate.sql",
    "Brastoke.Migrations.StoredProcedures.schema_get.sql",
};

// Taking the first list by value gives a copy to extend, so the shared constants stay unchanged.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Keeps the order of the output and drops lines that don't start with the prefix. With the prefix
// "Script executed: ", the line "Script executed: a.sql" yields "a.sql".
std::vector<std::string> LinesAfter(const std::string& output, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) {
      found.push_back(line.substr(prefix.size()));
    }
  }
  return found;
}

class MigrationTest : public ::testing::Test {
 protected:
  struct Run {
    DatabaseUpgradeResult Result;
    std::vector<std::string> Discovered;
    std::vector<std::string> Executed;
    std::vector<Entry> Log;
  };

  // Performs one migration and gathers everything observable about it. The run object is declared
  // before the migration because the sink and the event handler both hold references into it;
  // reverse destruction order keeps it alive until they are done. An exception from Start or from
  // the callback passes through to the caller, and the partly filled run is lost.
  Run Migrate(const std::string& connectionString, const std::function<void()>& onDiscovered = {}) {
    Run run;
    Migration migration(connectionString, Collecting(run.Log));
    migration.DiscoveredScriptsEventHandler.Add([&](const Migration&, const DiscoveredScriptsEventArgs& e) {
      run.Discovered.push_back(e.Name);
      // Calling an empty std::function throws std::bad_function_call, so the default argument has
      // to be tested for first.
      if (onDiscovered) onDiscovered();
    });
    // The capture must be open before Start, since the executed scripts are known only from what
    // it prints. If Start throws, Finish is never reached and ending the capture is left to the
    // destructor of this object.
    Tests::StdoutCapture output;
    run.Result = migration.Start();
    run.Executed = LinesAfter(output.Finish(), "Script executed: ");
    return run;
  }

  Run Migrate() { return Migrate(database_.ConnectionString()); }

  std::string Query(const std::string& sql) { return Tests::QueryScalar(database_.LibpqConnectionString(), sql); }

  // Ordering by the journal's own number gives the sequence in which scripts were recorded, not
  // their alphabetical order, so a test also notices scripts journaled out of turn.
  std::string Journal() {
    return Query("SELECT string_agg(scriptname, ',' ORDER BY schemaversionsid) FROM migration_version");
  }

  // Covers the whole public schema, the journal table included. Any table a new script adds there
  // shows up in this string and must be added to the expected lists.
  std::string Tables() {
    return Query("SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.tables "
                 "WHERE table_schema = 'public'");
  }

  // googletest builds a new fixture object for each test, so tests do not share this member.
  // Several Migrate calls within one test do share it, which is what the repeated-migration tests
  // depend on.
  Tests::TestDatabase database_{"migration"};
};

// Builds the same form as string_agg with a comma, so the result can be compared directly with
// Journal: "a" and "b" become "a,b", and an empty list becomes an empty string.
std::string Comma(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {
    joined += (joined.empty() ? "" : ",") + name;
  }
  return joined;
}

TEST_F(MigrationTest, AFreshDatabaseGetsTheFixedTablesAndJournalsTheRunOnceScripts) {
  auto run = Migrate();
  ASSERT_TRUE(run.Result.Successful) << run.Result.ErrorMessage;
  EXPECT_EQ(run.Result.ErrorMessage, "");
  EXPECT_EQ(run.Result.ErrorScript, "");
  EXPECT_EQ(run.Discovered, Joined(kRunOnce, kRunAlways));
  EXPECT_EQ(run.Executed, Joined(kRunOnce, kRunAlways));
  EXPECT_EQ(Tables(), "entity_definition,entity_definition_reference,migration_version,schema");
  // Only the run-once scripts are recorded, although all seven were executed.
  EXPECT_EQ(Journal(), Comma(kRunOnce));
  // One entry for the start plus one for each of the seven scripts, three run-once and four
  // run-always, makes eight. The size is asserted fatally because the next checks index up to 7.
  ASSERT_EQ(run.Log.size(), 8u);
  EXPECT_EQ(run.Log[0], (Entry{LogLevel::Debug, kCategory, "Start"}));
  // The message contains the text of the script itself, so editing even a comment or a blank line
  // in schema_get.sql changes this expectation.
  EXPECT_EQ(run.Log[7], (Entry{LogLevel::Debug, kCategory,
                               "ScriptExecuted: Brastoke.Migrations.StoredProcedures.schema_get.sql; "
                               "-- Stored procedure for reading schemas.\n\n"
                               "-- None yet: schemas are read by the service itself.\n\n "}));
}

TEST_F(MigrationTest, ASecondMigrationRunsOnlyTheRunAlwaysScriptsButDiscoversAll) {
  ASSERT_TRUE(Migrate().Result.Successful);
  auto second = Migrate();
  ASSERT_TRUE(second.Result.Successful) << second.Result.ErrorMessage;
  // Discovery lists journaled scripts too; the journal only decides what is executed. That is why
  // the two lists differ here while they are equal on a fresh database.
  EXPECT_EQ(second.Discovered, Joined(kRunOnce, kRunAlways));
  EXPECT_EQ(second.Executed, kRunAlways);
  EXPECT_EQ(Journal(), Comma(kRunOnce));
  EXPECT_EQ(Tables(), "entity_definition,entity_definition_reference,migration_version,schema");
}

TEST_F(MigrationTest, AFailingScriptIsReportedWithItsMessageAndName) {
  ASSERT_TRUE(Migrate().Result.Successful);
  // Removing the journal row makes the first script count as not yet run while its tables still
  // exist, so running it again collides with entity_definition.
  Query("DELETE FROM migration_version WHERE scriptname = '" + kRunOnce[0] + "'");
  auto run = Migrate();
  EXPECT_FALSE(run.Result.Successful);
  EXPECT_EQ(run.Result.ErrorScript, kRunOnce[0]);
  EXPECT_EQ(run.Result.ErrorMessage, "42P07: relation \"entity_definition\" already exists");
  // The failure comes at the first script, and the run-always scripts that would follow are not
  // executed either.
  EXPECT_TRUE(run.Executed.empty());
  // Only the tail is compared, since entries written before the failure are in the log as well.
  // The last three carry the success flag, the message and the script name, in that order.
  const std::vector<Entry> errors(run.Log.end() - 3, run.Log.end());
  EXPECT_EQ(errors, (std::vector<Entry>{{LogLevel::Error, kCategory, "False"},
                                        {LogLevel::Error, kCategory, run.Result.ErrorMessage},
                                        {LogLevel::Error, kCategory, kRunOnce[0]}}));
}

// The handler's exception leaves Migrate while standard output is still captured. The second run
// can read its own script lines only if that capture was ended during unwinding. Its full list
// also shows that the event is raised before any run-once script is journaled, because a journaled
// one would be skipped.
TEST_F(MigrationTest, AMigrationThatThrowsLeavesTheNextOneItsOutput) {
  const auto fail = [] { throw std::runtime_error("handler failed"); };
  EXPECT_THROW(Migrate(database_.ConnectionString(), fail), std::runtime_error);
  auto run = Migrate();
  ASSERT_TRUE(run.Result.Successful) << run.Result.ErrorMessage;
  EXPECT_EQ(run.Executed, Joined(kRunOnce, kRunAlways));
}

TEST(Migration, AnUnreachableDatabaseFailsWithoutAScriptName) {
  // Nothing is expected to listen on port 1, and the timeout bounds the wait if the connection is
  // not refused at once. The failure must come back as a result, not as an exception.
  Migration migration("Host=127.0.0.1;Port=1;Database=none;Username=none;Timeout=2",
                      Platform::Logging::LoggerPipeline::Silent());
  Tests::StdoutCapture output;
  auto result = migration.Start();
  // Ends the capture before the checks, so that their failure messages reach the real output.
  output.Finish();
  EXPECT_FALSE(result.Successful);
  // The wording depends on the system and the network, so only its presence is checked.
  EXPECT_FALSE(result.ErrorMessage.empty());
  EXPECT_EQ(result.ErrorScript, "");
}

TEST(Migration, RefusesAMissingArgumentByName) {
  // The logger parameter is generic because one call passes a pipeline and the other a bare
  // nullptr. The exception text is expected to be exactly the argument's name.
  const auto expectMissing = [](const char* argument, const std::string& connectionString, auto loggerFactory) {
    try {
      Migration migration(connectionString, loggerFactory);
      ADD_FAILURE() << "no error for a missing " << argument;
    } catch (const Platform::ArgumentNullException& error) {
      EXPECT_STREQ(error.what(), argument);
    }
  };
  // An empty connection string counts as missing. Each call leaves only one argument out, so the
  // reported name can only refer to that one.
  expectMissing("connectionString", "", Platform::Logging::LoggerPipeline::Silent());
  expectMissing("loggerFactory", "Host=localhost", nullptr);
}

// Starts each test from a migrated database holding one schema, whose identifier ends in 1, and
// two definitions named a and b, whose identifiers end in a and b. The tests refer to these rows
// by those literal identifiers.
class FixedTablesTest : public MigrationTest {
 protected:
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    auto result = Migration(database_.ConnectionString(), Platform::Logging::LoggerPipeline::Silent()).Start();
    ::testing::internal::GetCapturedStdout();
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against tables
    // that were not created.
    ASSERT_TRUE(result.Successful) << result.ErrorMessage;
    // The schema row has to come first because entity_definition.schema_id refers to it. It can
    // omit created_at, which defaults to now(); the definitions have no such default and must
    // supply it.
    Query("INSERT INTO \"schema\" (schema_id, definition_id, definition_version, definition, is_active) VALUES "
          "('00000000-0000-0000-0000-000000000001', 'urn:s', '1', '{}', true)");
    Query("INSERT INTO entity_definition (entity_definition_id, name, slug, is_active, schema_id, created_at) VALUES "
          "('00000000-0000-0000-0000-00000000000a', 'a', 'a', true, '00000000-0000-0000-0000-000000000001', now()), "
          "('00000000-0000-0000-0000-00000000000b', 'b', 'b', true, '00000000-0000-0000-0000-000000000001', now())");
  }

  // Turns the database error into a value that can be searched. A statement that succeeds returns
  // "accepted", which contains none of the expected texts, so a missing constraint fails the
  // check.
  std::string Refusal(const std::string& sql) {
    try {
      Query(sql);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "accepted";
  }
};

TEST_F(FixedTablesTest, ColumnsHaveTheirTypesNullabilityAndDefaults) {
  // Folds each column into one piece such as "schema.created_at timestamptz(6) NO now()". The
  // coalesce calls matter because concatenating NULL gives NULL and string_agg skips NULL, so a
  // column without a length or default would vanish from the result. Sorting by ordinal_position
  // makes the column order part of the check.
  EXPECT_EQ(Query("SELECT string_agg(table_name || '.' || column_name || ' ' || udt_name || "
                  "coalesce('(' || character_maximum_length || ')', '') || "
                  "coalesce('(' || datetime_precision || ')', '') || ' ' || is_nullable || "
                  "coalesce(' ' || column_default, ''), '; ' ORDER BY table_name, ordinal_position) "
                  "FROM information_schema.columns WHERE table_schema = 'public' AND table_name <> 'migration_version'"),
            "entity_definition.entity_definition_id uuid NO; entity_definition.name varchar(100) NO; "
            "entity_definition.slug varchar(100) NO; entity_definition.keys jsonb YES; "
            "entity_definition.filters jsonb YES; entity_definition.is_active bool NO; "
            "entity_definition.schema_id uuid NO; entity_definition.created_at timestamptz(6) NO; "
            "entity_definition.updated_at timestamptz(6) YES; "
            "entity_definition_reference.parent_entity_definition_id uuid NO; "
            "entity_definition_reference.child_entity_definition_id uuid NO; "
            "entity_definition_reference.property_path varchar(500) NO; "
            "entity_definition_reference.created_at timestamptz(6) NO; "
            "entity_definition_reference.updated_at timestamptz(6) YES; "
            "schema.schema_id uuid NO; schema.definition_id varchar(500) NO; schema.definition_version varchar(5) NO; "
            "schema.definition jsonb NO; schema.is_active bool NO; schema.created_at timestamptz(6) NO now(); "
            "schema.updated_at timestamptz(6) YES");
  // Limited to primary and foreign keys; the unique constraints on name and slug are exercised by
  // the inserts of the next test.
  EXPECT_EQ(Query("SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint "
                  "WHERE contype IN ('p', 'f') AND connamespace = 'public'::regnamespace "
                  "AND conrelid <> 'migration_version'::regclass"),
            "fk_entity_definition_references_entity_definition_chld,"
            "fk_entity_definition_references_entity_definition_parent,fk_entity_definition_schema,"
            "pk_entity_definition,pk_entity_definition_references,pk_schema");
}

TEST_F(FixedTablesTest, KeysAndUniqueConstraintsRefuseWhatTheyGuard) {
  const std::string definition =
      "INSERT INTO entity_definition (entity_definition_id, name, slug, is_active, schema_id, created_at) VALUES ";
  const std::string reference =
      "INSERT INTO entity_definition_reference (parent_entity_definition_id, child_entity_definition_id, "
      "property_path, created_at) VALUES ";
  struct Case {
    const char* title;
    std::string sql;
    const char* refusal;
  };
  // Each statement breaks one rule and is otherwise valid, so the constraint named in the error is
  // the one under test. Identifiers ending in 9 and f belong to no row, whereas those ending in 1,
  // a and b are seeded.
  const Case cases[] = {
      {"a definition of a schema that does not exist",
       definition + "(gen_random_uuid(), 'c', 'c', true, '00000000-0000-0000-0000-000000000009', now())",
       "violates foreign key constraint \"fk_entity_definition_schema\""},
      {"a second definition with the same name",
       definition + "(gen_random_uuid(), 'a', 'other', true, '00000000-0000-0000-0000-000000000001', now())",
       "duplicate key value violates unique constraint \"entity_definition_name_key\""},
      {"a second definition with the same slug",
       definition + "(gen_random_uuid(), 'other', 'b', true, '00000000-0000-0000-0000-000000000001', now())",
       "duplicate key value violates unique constraint \"entity_definition_slug_key\""},
      {"a definition without its creation time",
       "INSERT INTO entity_definition (entity_definition_id, name, slug, is_active, schema_id) VALUES "
       "(gen_random_uuid(), 'c', 'c', true, '00000000-0000-0000-0000-000000000001')",
       "null value in column \"created_at\""},
      {"a reference whose parent does not exist",
       reference + "('00000000-0000-0000-0000-00000000000f', '00000000-0000-0000-0000-00000000000b', '$.x', now())",
       "violates foreign key constraint \"fk_entity_definition_references_entity_definition_parent\""},
      {"a reference whose child does not exist",
       reference + "('00000000-0000-0000-0000-00000000000a', '00000000-0000-0000-0000-00000000000f', '$.x', now())",
       "violates foreign key constraint \"fk_entity_definition_references_entity_definition_chld\""},
      {"the same reference twice at one path",
       reference + "('00000000-0000-0000-0000-00000000000a', '00000000-0000-0000-0000-00000000000b', '$.x', now()), "
                   "('00000000-0000-0000-0000-00000000000a', '00000000-0000-0000-0000-00000000000b', '$.x', now())",
       "duplicate key value violates unique constraint \"pk_entity_definition_references\""},
      {"a second schema row with the same identifier",
       "INSERT INTO \"schema\" (schema_id, definition_id, definition_version, definition, is_active) VALUES "
       "('00000000-0000-0000-0000-000000000001', 'urn:other', '1', '{}', true)",
       "duplicate key value violates unique constraint \"pk_schema\""},
  };
  // A refused INSERT leaves no rows behind, not even the first of the two identical references, so
  // the cases do not influence each other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_NE(Refusal(c.sql).find(c.refusal), std::string::npos) << Refusal(c.sql);
  }
}

// The counterpart to the refusals: two schema rows may share definition and version as long as
// their identifiers differ, and one parent and child may be linked repeatedly at different paths,
// because the path is part of the primary key.
TEST_F(FixedTablesTest, AcceptsWhatTheKeysAllow) {
  Query("INSERT INTO \"schema\" (schema_id, definition_id, definition_version, definition, is_active) VALUES "
        "(gen_random_uuid(), 'urn:s', '1', '{}', true)");
  Query("INSERT INTO entity_definition_reference (parent_entity_definition_id, child_entity_definition_id, "
        "property_path, created_at) VALUES "
        "('00000000-0000-0000-0000-00000000000a', '00000000-0000-0000-0000-00000000000b', '$.x', now()), "
        "('00000000-0000-0000-0000-00000000000a', '00000000-0000-0000-0000-00000000000b', '$.y', now())");
  // Counts the seeded row and the one added above; neither gave a creation time, so both got it
  // from the column default.
  EXPECT_EQ(Query("SELECT count(*) FROM \"schema\" WHERE definition_id = 'urn:s' AND created_at IS NOT NULL"), "2");
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition_reference"), "2");
}

}  // namespace

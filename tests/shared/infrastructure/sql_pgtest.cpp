/*
 * Runs batches of SQL commands against a real PostgreSQL database and checks their transactions,
 * logging, parameter binding and result readers. A test queues commands on a Sql object, runs them
 * once through Run, and then looks at the captured log, the fetched collections or the table
 * itself. The table is read over a separate connection, so only committed work shows. The database
 * is shared by the suite, whereas the context with its connection pool belongs to one test.
 */
#include "shared/infrastructure/database/sql.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/json/value.hpp"
#include "platform/pg/postgres_exception.hpp"
#include "support/capture_sink.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Brastoke::Shared::Domains::Entities::IEntity;
using Brastoke::Shared::Infrastructure::Database::MasterDbContext;
using Brastoke::Shared::Infrastructure::Database::Parameter;
using Brastoke::Shared::Infrastructure::Database::Sql;
using Platform::Logging::LogLevel;
using Platform::Pg::DataReader;
using Platform::Pg::DbType;
using Platform::Pg::IsolationLevel;
using testing::ElementsAre;

struct Item : IEntity {
  Item(int id, std::string name) : Id(id), Name(std::move(name)) {}
  int Id;
  std::string Name;
};

// Reads by position, so a query used with it must select the id first and the name second.
std::vector<std::shared_ptr<Item>> ReadItems(DataReader& reader) {
  std::vector<std::shared_ptr<Item>> items;
  while (reader.Read()) items.push_back(std::make_shared<Item>(reader.GetInt32(0), reader.GetString(1)));
  return items;
}

/// Each case runs with pipelining on and off.
class SqlTest : public testing::TestWithParam<bool> {
 protected:
  // Runs once before any fixture object exists, which the initializer of context_ relies on when
  // it reads database_.
  static void SetUpTestSuite() {
    database_ = new Tests::TestDatabase("sql");
    Tests::QueryScalar(database_->LibpqConnectionString(),
                       "CREATE TABLE item (id integer PRIMARY KEY, name text NOT NULL, at timestamptz, flag boolean)");
  }
  static void TearDownTestSuite() { delete database_; }

  // The table outlives each test, so rows left by the previous one have to go first.
  void SetUp() override { Scalar("TRUNCATE item"); }

  // Every call puts a fresh sink into sink_, so assertions see only the messages of the batch made
  // last. The context is shared, so successive batches can use the same pooled connection.
  Sql Batch(bool useTransaction, LogLevel minimum = LogLevel::Debug) {
    return Sql(context_, Tests::CaptureLogger(sink_, minimum), useTransaction, IsolationLevel::ReadCommitted);
  }

  // The closure is a temporary that lives until the end of the full expression, so its captured
  // reference holds while RunAsync drives the coroutine. Errors of the batch come out of this
  // call.
  void Run(Sql& sql) { Tests::RunAsync(io_, [&]() -> awaitable<void> { co_await sql.ExecuteAsync(); }()); }

  // Goes past context_ with a connection of its own; changes a batch has not committed are
  // invisible to it.
  std::string Scalar(const std::string& query) { return Tests::QueryScalar(database_->LibpqConnectionString(), query); }

  static Tests::TestDatabase* database_;
  asio::io_context io_;
  // The test parameter switches pipelining, so each expectation has to hold in both modes.
  MasterDbContext context_{database_->ConnectionString(), Platform::Logging::Logger("Tests"),
                           Platform::Pg::DataSourceOptions{GetParam()}};
  std::shared_ptr<Tests::CaptureSink> sink_;
};

Tests::TestDatabase* SqlTest::database_ = nullptr;

TEST_P(SqlTest, ATransactionalBatchWritesTheDebugTextsInOrder) {
  auto sql = Batch(true);
  sql.Command("INSERT INTO item (id, name) VALUES (1, 'a')");
  // The braces must arrive unchanged in both log and table; a logger taking the SQL as a message
  // template would read {b} as a placeholder.
  sql.Command("INSERT INTO item (id, name) VALUES (2, '{b}')");
  Run(sql);
  EXPECT_THAT(sink_->Messages(LogLevel::Debug),
              ElementsAre("BEGIN ExecuteAsync", "Opening connection...", "Connection opened.", "Beginning transaction...",
                          "Transaction begun.", "Executing Command: INSERT INTO item (id, name) VALUES (1, 'a')",
                          "Executing Command: INSERT INTO item (id, name) VALUES (2, '{b}')", "Committing transaction...",
                          "Transaction committed.", "END ExecuteAsync"));
  EXPECT_EQ(Scalar("SELECT string_agg(name, ',' ORDER BY id) FROM item"), "a,{b}");
}

TEST_P(SqlTest, ABatchWithoutTransactionWritesItsOwnDebugTextsAndNoneWithoutDebug) {
  auto sql = Batch(false);
  sql.Command("SELECT 1");
  Run(sql);
  EXPECT_THAT(sink_->Messages(LogLevel::Debug),
              ElementsAre("BEGIN ExecuteAsync", "Opening connection...", "Connection opened.",
                          "Executing code without transaction...", "Executing Command: SELECT 1", "Code executed.",
                          "END ExecuteAsync"));
  // Debug messages lie below this minimum, so a successful batch writes no event at all.
  auto quiet = Batch(true, LogLevel::Information);
  quiet.Command("SELECT 1");
  Run(quiet);
  EXPECT_TRUE(sink_->Events().empty());
}

TEST_P(SqlTest, AFailingStatementRollsBackTheWholeTransactionalBatch) {
  auto sql = Batch(true);
  sql.Command("INSERT INTO item (id, name) VALUES (@id, @name)")
      .AddParameters({Parameter("@id", 1), Parameter("@name", std::string("kept?"), DbType::Text)});
  // Repeats the id of the first row, so the error arises after one insert has worked and with
  // another still queued.
  sql.Command("INSERT INTO item (id, name) VALUES (1, 'duplicate')");
  sql.Command("INSERT INTO item (id, name) VALUES (3, 'after')");
  try {
    Run(sql);
    // FAIL returns from the test without throwing, so the handler below does not swallow it.
    FAIL() << "the batch succeeded";
  } catch (const Platform::Pg::PostgresException& error) {
    // 23505 is PostgreSQL's code for a unique violation, and item_pkey the name it gives the
    // table's primary key by default.
    EXPECT_EQ(error.SqlState(), "23505");
    EXPECT_EQ(error.ConstraintName(), "item_pkey");
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM item"), "0");
  auto errors = sink_->Messages(LogLevel::Error);
  EXPECT_THAT(errors, ElementsAre("PostgresException"));
  // The closing message is written on failure too, so BEGIN and END stay paired in the log.
  EXPECT_THAT(sink_->Events().back().Message, "END ExecuteAsync");
  EXPECT_THAT(sink_->Messages(LogLevel::Debug), testing::Not(testing::Contains("Committing transaction...")));
  auto statistics = context_.DataSource().Statistics();
  // The failed batch must give its connection back to the pool in a reusable state: none in use,
  // one idle.
  EXPECT_EQ(statistics.Used, 0);
  EXPECT_EQ(statistics.Idle, 1);
}

TEST_P(SqlTest, WithoutTransactionTheCommandsBeforeAFailureStayAndThoseAfterDoNotRun) {
  auto sql = Batch(false);
  sql.Command("INSERT INTO item (id, name) VALUES (1, 'first')");
  sql.Command("INSERT INTO item (id, name) VALUES (1, 'duplicate')");
  sql.Command("INSERT INTO item (id, name) VALUES (3, 'after')");
  EXPECT_THROW(Run(sql), Platform::Pg::PostgresException);
  // PostgreSQL treats pipelined statements up to a sync point as one implicit transaction. If the
  // commands shared one, the failing insert would also undo the first, and this check would fail
  // in pipelined mode.
  EXPECT_EQ(Scalar("SELECT string_agg(name, ',') FROM item"), "first");
}

TEST_P(SqlTest, AFailingReaderOrAnAbsentValueRollsBackAndIsLoggedAsException) {
  auto failingReader = Batch(true);
  // The reader throws after the server has already carried out the insert, so only a rollback can
  // remove the row.
  failingReader.Command("INSERT INTO item (id, name) VALUES (1, 'x') RETURNING id").FetchCollection([](DataReader&) {
    throw Platform::FormatException("reader failed");
  });
  EXPECT_THROW(Run(failingReader), Platform::FormatException);
  EXPECT_THAT(sink_->Messages(LogLevel::Error), ElementsAre("Exception"));

  auto absent = Batch(true);
  absent.Command("INSERT INTO item (id, name) VALUES (2, 'y')");
  absent.Command("INSERT INTO item (id, name) VALUES (@id, 'z')")
      .AddParameter(Parameter("@id", Platform::Pg::Value(), DbType::Integer));
  EXPECT_THROW(Run(absent), Platform::InvalidOperationException);
  EXPECT_THAT(sink_->Messages(LogLevel::Error), ElementsAre("Exception"));
  EXPECT_EQ(Scalar("SELECT count(*) FROM item"), "0");
}

// libpq takes text as C strings: a value holding U+0000 would reach the server cut short.
TEST_P(SqlTest, AValueHoldingUPlus0000IsRefusedByNameBeforeAnythingIsSent) {
  using Platform::Pg::Value;
  // The explicit lengths keep the zero character inside the strings. It appears in plain text, in
  // an array element, in a JSON value and as an escape in raw JSON text, and each form must be
  // refused.
  const Parameter refused[] = {
      Parameter("@name", Value(std::string("Zeta\0x", 6)), DbType::Text),
      Parameter("@name", Value(std::vector<std::string>{"a", std::string("b\0c", 3)}), DbType::Array | DbType::Text),
      Parameter("@name", Value(Platform::Json::Value(std::string("a\0b", 3))), DbType::Jsonb),
      Parameter("@name", Value::FromText(R"({"a":"\u0000"})"), DbType::Json),
  };
  for (const auto& parameter : refused) {
    // There is no transaction to undo the first insert, so a count of 0 shows that all parameters
    // are checked before the first command goes out.
    auto sql = Batch(false);
    sql.Command("INSERT INTO item (id, name) VALUES (1, 'sent first')");
    sql.Command("INSERT INTO item (id, name) VALUES (2, @name::text)").AddParameter(parameter);
    try {
      Run(sql);
      ADD_FAILURE() << "no error for " << parameter.Value.Text().value_or("");
    } catch (const Platform::ArgumentException& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("U+0000"));
      EXPECT_THAT(error.what(), testing::HasSubstr("(Parameter '@name')"));
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM item"), "0");
  }

  // The doubled backslash makes this a literal backslash followed by "u0000", not an escape for
  // the zero character, so it must be accepted. The space after the colon in the expected text
  // comes from how jsonb prints.
  auto escaped = Batch(false);
  escaped.Command("INSERT INTO item (id, name) VALUES (3, @name::text)")
      .AddParameter(Parameter("@name", Value::FromText(R"({"a":"\\u0000"})"), DbType::Jsonb));
  Run(escaped);
  EXPECT_EQ(Scalar("SELECT name FROM item"), R"({"a": "\\u0000"})");
}

TEST_P(SqlTest, CollectionReadersFillTheResultsAcrossCommandsAndRowVisitorsTakeNoIndex) {
  Scalar("INSERT INTO item (id, name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  std::vector<int> visited;
  auto sql = Batch(false);
  // One command text with two statements gives two result sets; the two readers added next take
  // them in order.
  sql.Command("SELECT id, name FROM item WHERE id <= 2 ORDER BY id; SELECT id, name FROM item WHERE id = 3");
  auto first = sql.FetchCollection(ReadItems);
  auto second = sql.FetchCollection(ReadItems);
  // The visitor returns nothing, so it takes no place among the results, and the collection after
  // it gets index 2, not 3.
  sql.Command("SELECT id FROM item ORDER BY id DESC").FetchCollection([&](DataReader& reader) {
    while (reader.Read()) visited.push_back(reader.GetInt32(0));
  });
  auto third =
      sql.Command("SELECT id, name FROM item WHERE id = @id").AddParameter(Parameter("@id", 2)).FetchCollection(ReadItems);
  EXPECT_THAT((std::vector{first.Index(), second.Index(), third.Index()}), ElementsAre(0, 1, 2));
  Run(sql);
  auto names = [&](Sql::Collection<Item> collection) {
    std::vector<std::string> result;
    for (const auto& item : Tests::RunAsync(io_, sql.GetCollectionAsync(collection))) result.push_back(item->Name);
    return result;
  };
  EXPECT_THAT(names(first), ElementsAre("one", "two"));
  EXPECT_THAT(names(second), ElementsAre("three"));
  EXPECT_THAT(names(third), ElementsAre("two"));
  EXPECT_THAT(visited, ElementsAre(3, 2, 1));
  // Fetching hands the result over, so asking again is an error and not an empty list.
  EXPECT_THROW(names(first), Platform::InvalidOperationException) << "a result is taken once";
}

TEST_P(SqlTest, AResultIsNotThereBeforeItsReaderRan) {
  Scalar("INSERT INTO item (id, name) VALUES (1, 'one')");
  auto sql = Batch(true);
  auto items = sql.Command("SELECT id, name FROM item").FetchCollection(ReadItems);
  // The reader is registered but the batch has not run, so there is nothing to hand over yet.
  EXPECT_THROW(Tests::RunAsync(io_, sql.GetCollectionAsync(items)), Platform::InvalidOperationException);
  auto failing = Batch(true);
  // The division by zero stops the batch before the second command, so its reader is never called
  // and its result stays absent.
  failing.Command("SELECT 1/0");
  auto never = failing.Command("SELECT id, name FROM item").FetchCollection(ReadItems);
  EXPECT_THROW(Run(failing), Platform::Pg::PostgresException);
  EXPECT_THROW(Tests::RunAsync(io_, failing.GetCollectionAsync(never)), Platform::InvalidOperationException);
}

// A text's bound form is kept per text and parameter names: every run must still bind its own values, in
// whatever order its parameters come, also after the kept forms were dropped to make room.
TEST_P(SqlTest, ARepeatedTextBindsEachRunByItsOwnParameters) {
  const std::string text = "SELECT @a::integer AS id, @b::text AS name";
  auto read = [&](const std::string& sql, std::vector<Parameter> parameters) {
    // Raising the minimum level keeps hundreds of runs from filling the sink with debug messages.
    auto batch = Batch(false, LogLevel::Information);
    auto found = batch.Command(sql).AddParameters(std::move(parameters)).FetchCollection(ReadItems);
    Run(batch);
    auto items = Tests::RunAsync(io_, batch.GetCollectionAsync(found));
    return items.size() == 1 ? std::to_string(items[0]->Id) + ":" + items[0]->Name : "no single row";
  };
  EXPECT_EQ(read(text, {Parameter("@a", 1), Parameter("@b", Platform::Pg::Value("x"), DbType::Text)}), "1:x");
  // Same text with the parameters reversed: binding by position would put "y" into the integer, so
  // the kept form has to go by name.
  EXPECT_EQ(read(text, {Parameter("@b", Platform::Pg::Value("y"), DbType::Text), Parameter("@a", 2)}), "2:y");
  // Each number makes a different text, which pushes older kept forms out; the last check then
  // binds the first text anew.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(read("SELECT @a::integer + " + std::to_string(i) + " AS id, 'other' AS name", {Parameter("@a", 1)}),
              std::to_string(1 + i) + ":other");
  }
  EXPECT_EQ(read(text, {Parameter("@a", 3), Parameter("@b", Platform::Pg::Value("z"), DbType::Text)}), "3:z");
}

TEST_P(SqlTest, BulkInsertWritesEveryRowInOneStatementAndReturnsItsValues) {
  auto sql = Batch(true);
  std::vector<std::string> returned;
  sql.Command("INSERT INTO item (id, name, at, flag) VALUES (@id, @name, now(), true) RETURNING name")
      .AddParameterCollectionInsertBulk([] {
        std::vector<std::vector<Parameter>> rows;
        for (int i = 1; i <= 12; ++i) {
          // The parameters come in the opposite order to the placeholders, so each row must be
          // matched by name. Twelve rows also bring in two-digit row numbers.
          rows.push_back({Parameter("@name", std::string("n") + std::to_string(i), DbType::Text), Parameter("@id", i)});
        }
        return rows;
      })
      .FetchCollection([&](DataReader& reader) {
        while (reader.Read()) returned.push_back(reader.GetString(0));
      });
  Run(sql);
  EXPECT_EQ(returned.size(), 12u);
  // RETURNING yields one row for each inserted one, and the twelfth value must come back in its
  // place.
  EXPECT_EQ(returned[11], "n12");
  EXPECT_EQ(Scalar("SELECT name FROM item WHERE id = 10"), "n10");
  EXPECT_EQ(Scalar("SELECT count(*) FROM item WHERE flag AND at IS NOT NULL"), "12");
}

// A command planned each time is not kept as a prepared statement; the others are, bulk ones included.
TEST_P(SqlTest, ACommandPlannedEachTimeIsNotKeptPrepared) {
  // The second round sends the same texts with other values, so a prepared insert can be used
  // again; ids are 1 and 2, then 3 and 4.
  for (int round = 0; round < 2; ++round) {
    auto sql = Batch(true);
    sql.Command("INSERT INTO item (id, name) VALUES (@id, @name)").AddParameterCollectionInsertBulk([round] {
      return std::vector<std::vector<Parameter>>{
          {Parameter("@id", round * 2 + 1), Parameter("@name", std::string("a"), DbType::Text)},
          {Parameter("@id", round * 2 + 2), Parameter("@name", std::string("b"), DbType::Text)}};
    });
    sql.Command("UPDATE item AS i SET flag = true FROM ( VALUES (@id) ) AS v(id) WHERE i.id = v.id")
        .AddParameterCollectionInsertBulk(
            [round] { return std::vector<std::vector<Parameter>>{{Parameter("@id", round * 2 + 1)}}; })
        .PlanEachTime();
    Run(sql);
  }
  std::vector<std::string> prepared;
  // The view pg_prepared_statements lists only the current session, so this batch depends on
  // getting the same pooled connection as the rounds above.
  auto read = Batch(false);
  read.Command("SELECT statement FROM pg_prepared_statements ORDER BY statement").FetchCollection([&](DataReader& reader) {
    while (reader.Read()) prepared.push_back(reader.GetString(0));
  });
  Run(read);
  // One entry for two rounds shows the insert was prepared once, with placeholders numbered across
  // both rows. Neither the UPDATE nor the SELECT reading the view may appear.
  EXPECT_THAT(prepared, ElementsAre("INSERT INTO item (id, name) VALUES ($1,$2), ($3,$4)"));
  // The update sets the flag on the first row of each round, ids 1 and 3; the others keep null,
  // shown as "-".
  EXPECT_EQ(Scalar("SELECT string_agg(id || name || coalesce(flag::text, '-'), ',' ORDER BY id) FROM item"),
            "1atrue,2b-,3atrue,4b-");
}

// With eleven rows and more, "@x" of row 10 and "@x1" of row 0 are both renamed "@x10".
TEST_P(SqlTest, BulkNamesThatCollideAfterRenamingKeepTheirOwnValues) {
  auto sql = Batch(true);
  sql.Command("INSERT INTO item (id, name) VALUES (@x, @x1)").AddParameterCollectionInsertBulk([] {
    std::vector<std::vector<Parameter>> rows;
    // Rows 10 and 11 are needed, as the names start to collide only with a two-digit row number.
    for (int i = 0; i < 12; ++i) {
      rows.push_back({Parameter("@x", i), Parameter("@x1", std::string("n") + std::to_string(i), DbType::Text)});
    }
    return rows;
  });
  Run(sql);
  // Concatenation binds tighter than the comparison, so each name must be "n" plus its own id. A
  // value taken from the wrong row, such as 10 in place of "n0", would be counted.
  EXPECT_EQ(Scalar("SELECT count(*) FROM item WHERE name <> 'n' || id"), "0");
  EXPECT_EQ(Scalar("SELECT count(*) FROM item"), "12");
}

TEST_P(SqlTest, PlaceholdersBindByTheirWholeName) {
  auto sql = Batch(false);
  std::string seen;
  // "@key1" is also the start of "@key10", the quoted '@key1' is plain text and "@>" is an
  // operator. With 1, 10 and 2 bound, the parts are "1/10/2/", the literal "@key1" and "true",
  // because the array {1,2} contains 1.
  sql.Command("SELECT @key1::text || '/' || @key10::text || '/' || @e.entity_id2::text || '/' || '@key1' || "
              "(ARRAY[1,2] @> ARRAY[@key1])::text")
      .AddParameters({Parameter("@key10", 10), Parameter("@key1", 1), Parameter("@e.entity_id2", 2)})
      .FetchCollection([&](DataReader& reader) {
        if (reader.Read()) seen = reader.GetString(0);
      });
  Run(sql);
  EXPECT_EQ(seen, "1/10/2/@key1true");
}

TEST_P(SqlTest, TheGeneralRunnerGivesTheBodyTheBatchConnectionInItsTransaction) {
  auto sql = Batch(true);
  auto body = [](Platform::Pg::Connection& connection) -> awaitable<void> {
    std::vector<Platform::Pg::Statement> insert{{"INSERT INTO item (id, name) VALUES (5, 'body')", {}, {}}};
    co_await connection.ExecuteAsync(insert);
    // Fails after the insert above has succeeded on the same connection, so the row can vanish
    // only if the body runs inside the batch's transaction.
    std::vector<Platform::Pg::Statement> fail{{"SELECT 1/0", {}, {}}};
    co_await connection.ExecuteAsync(fail);
  };
  EXPECT_THROW(Tests::RunAsync(io_, sql.ExecuteAsync(body)), Platform::Pg::PostgresException);
  EXPECT_EQ(Scalar("SELECT count(*) FROM item"), "0");
  // The connection lent to the body returns to the pool even when the body throws.
  EXPECT_EQ(context_.DataSource().Statistics().Idle, 1);
}

// Bool supplies false and true, and the generator turns them into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(Pipelining, SqlTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Pipelined" : "Sequential"; });

}  // namespace

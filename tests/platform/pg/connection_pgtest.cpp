/*
 * Runs the PostgreSQL connection against a real server: typed parameters, reading results, error
 * mapping, transactions, prepared statements, time-outs and broken connections. The fixture
 * creates a database for the suite, and each test opens its own connection and drives the
 * asynchronous calls to their end on one io_context. Statements are built by Make, run by Execute
 * and read through a DataReader or directly from the results. Scalar asks the server over a
 * separate connection, which shows what was really committed. The tables are shared by the suite's
 * tests, so each test that inserts uses ids of its own.
 */
#include "platform/pg/connection.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "platform/json/parser.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"
#include "platform/pg/data_source.hpp"
#include "platform/pg/postgres_exception.hpp"
#include "platform/pg/value.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Platform::Pg::Connection;
using Platform::Pg::ConnectionString;
using Platform::Pg::DataReader;
using Platform::Pg::DataSource;
using Platform::Pg::DbType;
using Platform::Pg::Result;
using Platform::Pg::Results;
using Platform::Pg::Statement;
using Platform::Pg::TypeOid;
using Platform::Pg::Value;
using testing::HasSubstr;

class ConnectionTest : public testing::Test {
 protected:
  // Also runs for the parameterized suite derived from this fixture, so the static pointer is set
  // anew for each suite and deleted at its end.
  static void SetUpTestSuite() {
    database_ = new Tests::TestDatabase("pg_connection");
    // The error test relies on these constraint names: child_parent_fk is given here, while
    // child_name_key is the name PostgreSQL itself forms for the UNIQUE on child.name.
    Tests::QueryScalar(database_->LibpqConnectionString(),
                       "CREATE TABLE parent (id integer PRIMARY KEY);"
                       "CREATE TABLE child (id integer PRIMARY KEY, name text NOT NULL UNIQUE,"
                       " parent_id integer CONSTRAINT child_parent_fk REFERENCES parent (id))");
  }
  static void TearDownTestSuite() { delete database_; }

  // The extra text is appended to a finished connection string, so it has to begin with a
  // semicolon.
  ConnectionString Settings(std::string extra = "") const {
    return ConnectionString::Parse(database_->ConnectionString() + extra);
  }

  // A statement only points at its text and values: the fixture keeps them until the test ends.
  Statement Make(std::string text, std::vector<std::pair<Value, DbType>> parameters = {}) {
    // The container must be a deque: adding at its end leaves the existing strings where they are.
    // A vector would move them as it grows, and the pointers taken from short strings would
    // dangle.
    Statement statement{kept_.emplace_back(std::move(text)).c_str(), {}, {}};
    for (auto& [value, type] : parameters) {
      statement.Types.push_back(TypeOid(type));
      // SQL NULL is a null pointer and empty text is a pointer to an empty string, so the two stay
      // distinct. One type and one value are added for each parameter, which keeps both lists in
      // step.
      statement.Values.push_back(value.IsNull() ? nullptr : kept_.emplace_back(*value.Text()).c_str());
    }
    return statement;
  }

  // The list is taken by value and so lives until RunAsync returns. With commit set, the batch
  // itself ends the open transaction.
  Results Execute(Connection& connection, std::vector<Statement> statements, bool commit = false) {
    return Tests::RunAsync(io_, connection.ExecuteAsync(statements, commit));
  }

  std::unique_ptr<Connection> Open(std::string extra = "") {
    return Tests::RunAsync(io_, Connection::OpenAsync(io_.get_executor(), Settings(extra)));
  }

  // Uses a connection apart from the one under test, so it cannot see that one's uncommitted rows.
  std::string Scalar(const std::string& sql) { return Tests::QueryScalar(database_->LibpqConnectionString(), sql); }

  static Tests::TestDatabase* database_;
  asio::io_context io_;
  std::deque<std::string> kept_;
};

Tests::TestDatabase* ConnectionTest::database_ = nullptr;

// Cast serves twice: as the SQL type in the query and as the type name the server must report.
struct TypedCase {
  Value Sent;
  DbType Type;
  const char* Cast;
  const char* Expected;
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.Cast << " " << c.Expected; }

class TypedParameters : public ConnectionTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedParameters, ReachTheServerAsTheirType) {
  auto connection = Open();
  const auto& c = GetParam();
  // The cast alone could hide a wrongly declared parameter, as the server would convert it.
  // pg_typeof($1) reports the type of the parameter itself.
  auto results = Execute(*connection, {Make(std::string("SELECT $1::") + c.Cast + "::text, pg_typeof($1)::text",
                                            {{c.Sent, c.Type}})});
  DataReader reader(results);
  ASSERT_TRUE(reader.Read());
  // GetString throws on NULL, so it is asked about first and shown as the word NULL.
  EXPECT_EQ(reader.IsDBNull(0) ? "NULL" : reader.GetString(0), c.Expected);
  EXPECT_EQ(reader.GetString(1), c.Cast);
}

// The array of texts covers the characters that need quoting in an array literal, and an empty
// element, which must be written as "" to exist. A json value keeps its two spaces, because the
// server stores that type as text. A tick is 100 ns, so 1230 ticks are 123 microseconds and appear
// as .000123. The identifier parsed from capitals comes back in lower case.
INSTANTIATE_TEST_SUITE_P(
    Pg, TypedParameters,
    testing::Values(TypedCase{int32_t{-42}, DbType::Integer, "integer", "-42"},
                    TypedCase{true, DbType::Boolean, "boolean", "true"},
                    TypedCase{0.1, DbType::Double, "double precision", "0.1"},
                    TypedCase{"it's \"quoted\" \\ and ünïcode", DbType::Text, "text", "it's \"quoted\" \\ and ünïcode"},
                    TypedCase{Value::Null(), DbType::Text, "text", "NULL"},
                    TypedCase{Value::FromText("0190a3c4-5e6f-7a8b-9c0d-1e2f3a4b5c6d"), DbType::Uuid, "uuid",
                              "0190a3c4-5e6f-7a8b-9c0d-1e2f3a4b5c6d"},
                    TypedCase{Value::FromText("2024-02-29 12:34:56.789"), DbType::Timestamp,
                              "timestamp without time zone", "2024-02-29 12:34:56.789"},
                    TypedCase{Value::FromText("{\"b\": [1, 2]}"), DbType::Jsonb, "jsonb", "{\"b\": [1, 2]}"},
                    TypedCase{Value::FromText("{\"b\":  1}"), DbType::Json, "json", "{\"b\":  1}"},
                    TypedCase{std::vector<std::string>{"a,b", "\"q\"", "back\\slash", ""}, DbType::Array | DbType::Text,
                              "text[]", "{\"a,b\",\"\\\"q\\\"\",\"back\\\\slash\",\"\"}"},
                    TypedCase{std::vector<std::optional<int32_t>>{1, std::nullopt, 3}, DbType::Array | DbType::Integer,
                              "integer[]", "{1,NULL,3}"},
                    TypedCase{std::vector<bool>{true, false}, DbType::Array | DbType::Boolean, "boolean[]", "{t,f}"},
                    TypedCase{Platform::Uuid::Parse("0190A3C4-5E6F-7A8B-9C0D-1E2F3A4B5C6D"), DbType::Uuid, "uuid",
                              "0190a3c4-5e6f-7a8b-9c0d-1e2f3a4b5c6d"},
                    TypedCase{Platform::DateTime(2024, 2, 29, 23, 59, 58, Platform::DateTimeKind::Utc).AddTicks(1230),
                              DbType::Timestamp, "timestamp without time zone", "2024-02-29 23:59:58.000123"},
                    TypedCase{std::vector<Platform::Uuid>{Platform::Uuid()}, DbType::Array | DbType::Uuid, "uuid[]",
                              "{00000000-0000-0000-0000-000000000000}"}));

TEST_F(ConnectionTest, ReadsTypedValuesBack) {
  auto connection = Open();
  // 10:00 at an offset of 120 minutes is 08:00 UTC, the time expected below. The 50 ticks are 5
  // microseconds, the finest unit the server stores.
  Platform::DateTimeOffset instant(Platform::DateTime(2024, 1, 1, 10, 0, 0).AddTicks(50), 120);
  auto results = Execute(
      *connection,
      {Make("SELECT $1::timestamptz, $2::jsonb, '5a1f1e36-0f2b-4f5e-8a7c-2b9d4c3e1f00'::uuid, "
            "'2023-12-31 23:59:59.5'::timestamp, ARRAY['x', NULL]::text[], 2.5::float8, 7::bigint, true, '', "
            "NULL::text",
            {{instant, DbType::TimestampTz},
             {Platform::Json::Parse("{\"a\":[1,2.50]}"), DbType::Jsonb}})});
  DataReader reader(results);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.GetDateTime(0), Platform::DateTime(2024, 1, 1, 8, 0, 0).AddTicks(50));
  EXPECT_EQ(reader.GetDateTime(0).Kind(), Platform::DateTimeKind::Utc);
  EXPECT_EQ(reader.GetDateTimeOffset(0), instant);
  // The zero at the end of 2.50 survives, so the number has not passed through a double on the
  // way.
  EXPECT_EQ(Platform::Json::Write(reader.GetJson(1)), "{\"a\":[1,2.50]}");
  EXPECT_EQ(reader.GetGuid(2).ToString(), "5a1f1e36-0f2b-4f5e-8a7c-2b9d4c3e1f00");
  // 5,000,000 ticks are the half second in 23:59:59.5.
  EXPECT_EQ(reader.GetDateTime(3), Platform::DateTime(2023, 12, 31, 23, 59, 59).AddTicks(5'000'000));
  EXPECT_THAT(reader.GetTextArray(4), testing::ElementsAre(std::optional<std::string>("x"), std::nullopt));
  EXPECT_EQ(reader.GetDouble(5), 2.5);
  EXPECT_EQ(reader.GetInt64(6), 7);
  EXPECT_TRUE(reader.GetBoolean(7));
  // An empty text is a value; NULL is none.
  EXPECT_EQ(reader.GetString(8), "");
  EXPECT_FALSE(reader.IsDBNull(8));
  EXPECT_TRUE(reader.IsDBNull(9));
  EXPECT_THROW(reader.GetString(9), Platform::InvalidOperationException);
  // The column holds a timestamp, so reading it as an integer fails on its text.
  EXPECT_THROW(reader.GetInt32(0), Platform::FormatException);
  // The query has ten columns, 0 to 9, so 10 is the first ordinal out of range.
  EXPECT_THROW(reader.GetString(10), Platform::ArgumentOutOfRangeException);
}

TEST_F(ConnectionTest, ReadsTheRowsOfEveryStatementInOrder) {
  auto connection = Open();
  auto results = Execute(*connection, {Make("SELECT g AS n, g * 2 AS twice FROM generate_series(1, 3) g"),
                                       Make("SELECT 'x' AS letter WHERE false")});
  DataReader reader(results);
  std::vector<int> seen;
  while (reader.Read()) seen.push_back(reader.GetInt32(reader.GetOrdinal("twice")));
  EXPECT_THAT(seen, testing::ElementsAre(2, 4, 6));
  // The second statement finds no rows but still forms a result set: the reader moves to it and
  // knows its column name without a successful Read.
  EXPECT_TRUE(reader.NextResult());
  EXPECT_EQ(reader.GetName(0), "letter");
  EXPECT_FALSE(reader.Read());
  EXPECT_FALSE(reader.NextResult());
}

TEST_F(ConnectionTest, ReadsOnlyAtARowOfTheCurrentResultSet) {
  auto connection = Open();
  auto results = Execute(*connection, {Make("SELECT 1 AS one"), Make("CREATE TEMP TABLE scratch (x int)"),
                                       Make("SELECT 'a' AS a, 'b' AS b")});
  DataReader reader(results);
  // A new reader stands before the first row, so even a valid column cannot be read yet.
  EXPECT_THROW(reader.GetInt32(0), Platform::InvalidOperationException);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.FieldCount(), 1);
  EXPECT_THROW(reader.GetString(1), Platform::ArgumentOutOfRangeException);
  EXPECT_FALSE(reader.Read());
  EXPECT_THROW(reader.GetInt32(0), Platform::InvalidOperationException);
  // The statement without rows is no result set of its own.
  ASSERT_TRUE(reader.NextResult());
  EXPECT_EQ(reader.FieldCount(), 2);
  EXPECT_TRUE(reader.HasRows());
  // Column 1 exists here, but moving to a result set does not move to its first row; that takes
  // another Read.
  EXPECT_THROW(reader.GetString(1), Platform::InvalidOperationException);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.GetString(1), "b");
  EXPECT_FALSE(reader.NextResult());
  EXPECT_EQ(reader.FieldCount(), 0);
  EXPECT_FALSE(reader.HasRows());
  EXPECT_FALSE(reader.Read());
  // Behind the last result set there are no columns, so the ordinal is reported and not the
  // missing row: the column is checked first.
  EXPECT_THROW(reader.GetString(0), Platform::ArgumentOutOfRangeException);
}

TEST_F(ConnectionTest, MapsServerErrorsWithTheirFields) {
  auto connection = Open();
  // These rows are what the cases below collide with: the name 'a' is taken, and parent 1 exists
  // while 99 does not.
  Execute(*connection, {Make("INSERT INTO parent VALUES (1)"), Make("INSERT INTO child VALUES (1, 'a', 1)")});
  struct ErrorCase {
    const char* Sql;
    const char* SqlState;
    const char* Constraint;
    const char* Column;
  };
  // The SQLSTATE codes are those for a unique, a foreign key and a not-null violation. The first
  // two name the constraint and no column, the last the column and no constraint; a field the
  // server leaves out is read as empty.
  for (const auto& c : {ErrorCase{"INSERT INTO child VALUES (2, 'a', 1)", "23505", "child_name_key", ""},
                        ErrorCase{"INSERT INTO child VALUES (3, 'b', 99)", "23503", "child_parent_fk", ""},
                        ErrorCase{"INSERT INTO child VALUES (4, NULL, 1)", "23502", "", "name"}}) {
    try {
      Execute(*connection, {Make(c.Sql)});
      ADD_FAILURE() << c.Sql << " was accepted";
    } catch (const Platform::Pg::PostgresException& error) {
      EXPECT_EQ(error.SqlState(), c.SqlState) << c.Sql;
      EXPECT_EQ(error.TableName(), "child") << c.Sql;
      EXPECT_EQ(error.ConstraintName(), c.Constraint) << c.Sql;
      EXPECT_EQ(error.ColumnName(), c.Column) << c.Sql;
      EXPECT_FALSE(error.Detail().empty()) << c.Sql;
      EXPECT_THAT(error.what(), testing::StartsWith(std::string(c.SqlState) + ": ")) << c.Sql;
    }
    // The same connection serves all cases, so an error must leave it ready for the next
    // statement.
    EXPECT_TRUE(connection->IsReusable());
  }
}

TEST_F(ConnectionTest, APipelinedTransactionStopsAtTheFirstFailureAndRollsBack) {
  auto connection = Open();
  Tests::RunAsync(io_, connection->BeginAsync(Platform::Pg::IsolationLevel::ReadCommitted, true));
  // The second insert repeats key 10 and fails, so the third must not take effect. The transaction
  // was to be committed with the batch, but the failure prevents that.
  EXPECT_THROW(Execute(*connection,
                       {Make("INSERT INTO parent VALUES (10)"), Make("INSERT INTO parent VALUES (10)"),
                        Make("INSERT INTO parent VALUES (11)")},
                       true),
               Platform::Pg::PostgresException);
  Tests::RunAsync(io_, connection->RollbackAsync());
  EXPECT_TRUE(connection->IsReusable());
  // A count of 0 shows that the first insert, which had succeeded, is gone as well.
  EXPECT_EQ(Scalar("SELECT count(*) FROM parent WHERE id IN (10, 11)"), "0");
}

TEST_F(ConnectionTest, ACommittedPipelineKeepsEveryStatement) {
  auto connection = Open();
  Tests::RunAsync(io_, connection->BeginAsync(Platform::Pg::IsolationLevel::ReadCommitted, true));
  Execute(*connection, {Make("INSERT INTO parent VALUES (20)"), Make("INSERT INTO parent VALUES (21)")}, true);
  // The batch above already asked for the commit; CommitAsync must still complete and leave the
  // connection reusable.
  Tests::RunAsync(io_, connection->CommitAsync());
  EXPECT_TRUE(connection->IsReusable());
  EXPECT_EQ(Scalar("SELECT count(*) FROM parent WHERE id IN (20, 21)"), "2");
}

TEST_F(ConnectionTest, PreparesARepeatedStatementOnceAndReplansAfterAFailedPrepare) {
  auto connection = Open();
  for (int i = 0; i < 3; ++i) {
    // The text and the type stay the same and just the value changes, so the three rounds share
    // one prepared statement.
    Execute(*connection, {Make("SELECT $1::integer + 1", {{int32_t{i}, DbType::Integer}})});
  }
  EXPECT_EQ(connection->PreparedStatements().Size(), 1u);
  // The view pg_prepared_statements shows the current session alone, so it must be read over the
  // connection under test. This query has no parameters and does not enter the cache, as the size
  // checked at the end is still 1.
  auto count = Execute(*connection, {Make("SELECT count(*)::integer FROM pg_prepared_statements")});
  DataReader reader(count);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.GetInt32(0), 1);
  EXPECT_THROW(Execute(*connection, {Make("SELECT $1::integer FROM missing_table", {{int32_t{1}, DbType::Integer}})}),
               Platform::Pg::PostgresException);
  // A statement that the server refused to prepare must not stay in the cache, or a later run
  // would take it for prepared.
  EXPECT_EQ(connection->PreparedStatements().Size(), 1u);
}

// A statement is prepared per text and parameter types; beyond the cache's 256 the least recently used is
// closed on the server before the next round trip.
TEST_F(ConnectionTest, EachTextAndTypesIsPreparedOnceAndTheLeastRecentlyUsedIsClosedBeyondTheCapacity) {
  auto connection = Open();
  // The text never changes, so the type alone tells the cache entries apart. The answer is copied
  // into a string because the results end with the lambda.
  const auto echo = [&](Value value, DbType type) {
    auto results = Execute(*connection, {Make("SELECT $1::text", {{std::move(value), type}})});
    return std::string(results[0].Text(0, 0));
  };
  EXPECT_EQ(echo(int32_t{1}, DbType::Integer), "1");
  EXPECT_EQ(echo("a", DbType::Text), "a");
  EXPECT_EQ(echo(int32_t{2}, DbType::Integer), "2");
  // Three calls but two entries: the integer version was used twice.
  EXPECT_EQ(connection->PreparedStatements().Size(), 2u);
  const auto prepared = [&] {
    auto count = Execute(*connection, {Make("SELECT count(*)::integer FROM pg_prepared_statements")});
    DataReader reader(count);
    EXPECT_TRUE(reader.Read());
    return reader.GetInt32(0);
  };
  for (int32_t i = 0; i < 300; ++i) {
    Execute(*connection, {Make("SELECT $1::integer + " + std::to_string(i), {{i, DbType::Integer}})});
  }
  // 302 statements were prepared, 2 from echo and 300 here. 256 remain, so the 46 oldest are
  // closed: both from echo and those adding 0 to 43.
  EXPECT_EQ(connection->PreparedStatements().Size(), 256u);
  EXPECT_EQ(prepared(), 256);
  // The most recent ones are still prepared: running one again prepares nothing new.
  Execute(*connection, {Make("SELECT $1::integer + 299", {{int32_t{1}, DbType::Integer}})});
  EXPECT_EQ(prepared(), 256);
  // The text version of echo was among those closed, so it is prepared again and another one has
  // to go, which leaves the count at 256.
  EXPECT_EQ(echo("b", DbType::Text), "b");
  EXPECT_EQ(prepared(), 256);
}

// A lone statement that is prepared already runs outside pipeline mode; batches and transactions inside it.
TEST_F(ConnectionTest, LoneStatementsAndPipelinedBatchesTakeTurnsOnOneConnection) {
  auto connection = Open();
  auto plusOne = [&](int32_t value) {
    auto results = Execute(*connection, {Make("SELECT $1::integer + 1", {{value, DbType::Integer}})});
    return std::string(results[0].Text(0, 0));
  };
  // The first call has to prepare the statement; the second finds it prepared and can take the
  // path outside pipeline mode.
  EXPECT_EQ(plusOne(1), "2");
  EXPECT_EQ(plusOne(2), "3");
  Tests::RunAsync(io_, connection->BeginAsync(Platform::Pg::IsolationLevel::ReadCommitted, true));
  // No CommitAsync follows, so the rows counted at the end depend on the batch having committed
  // them itself.
  Execute(*connection, {Make("INSERT INTO parent VALUES (30)"), Make("INSERT INTO parent VALUES (31)")}, true);
  EXPECT_EQ(plusOne(3), "4");
  // Fails because 30 was committed above. The next lone statement must work in spite of it.
  EXPECT_THROW(Execute(*connection, {Make("INSERT INTO parent VALUES (30)")}), Platform::Pg::PostgresException);
  EXPECT_EQ(plusOne(4), "5");
  // The server forgets its prepared statements: the lone statement fails once, then is prepared again.
  Execute(*connection, {Make("DEALLOCATE ALL")});
  // The cache still lists the statement while the server no longer has it. The failure must drop
  // that entry, or the next call would fail in the same way.
  EXPECT_THROW(plusOne(5), Platform::Pg::PostgresException);
  EXPECT_EQ(plusOne(6), "7");
  EXPECT_TRUE(connection->IsReusable());
  EXPECT_EQ(Scalar("SELECT count(*) FROM parent WHERE id IN (30, 31)"), "2");
}

// 16 MB do not fit the socket's send buffer at once: the round trip waits for room and sends the rest.
TEST_F(ConnectionTest, AStatementLargerThanTheSendBufferIsSentWhole) {
  auto connection = Open();
  const std::string large(16 << 20, 'x');
  auto results = Execute(*connection, {Make("SELECT length($1::text)", {{Value(large), DbType::Text}})});
  // The server counts characters; each x is a single byte, so the length equals 16 x 1,048,576 =
  // 16,777,216.
  EXPECT_EQ(results[0].Text(0, 0), std::to_string(large.size()));
}

// The time-out counts from each round trip's own start: short statements that together last longer
// are never cancelled, and a later long one is cancelled again.
TEST_F(ConnectionTest, ACommandTimeoutCancelsTheStatementAndKeepsTheConnection) {
  auto connection = Open(";Command Timeout=1");
  for (int round = 0; round < 2; ++round) {
    auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Execute(*connection, {Make("SELECT pg_sleep(10)")}), Platform::TimeoutException);
    // Five seconds lie well above the time-out of one second and well below the ten of the sleep,
    // so the check fails if the statement is not cancelled, but tolerates a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(connection->IsReusable());
    // Twelve statements of 0.1 s take at least 1.2 s together, longer than the time-out of 1 s
    // that applies to each.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Execute(*connection, {Make("SELECT 1 FROM pg_sleep(0.1)")})[0].Text(0, 0), "1");
  }
}

TEST_F(ConnectionTest, AConnectionKilledByTheServerIsBroken) {
  auto connection = Open();
  // The process id is copied out at once because the results are a temporary that ends with this
  // statement.
  std::string pid(Execute(*connection, {Make("SELECT pg_backend_pid()")})[0].Text(0, 0));
  Scalar("SELECT pg_terminate_backend(" + pid + ")");
  EXPECT_THROW(Execute(*connection, {Make("SELECT 1")}), Platform::Pg::ConnectionException);
  EXPECT_FALSE(connection->IsReusable());
  // A broken connection stays broken: it does not reconnect by itself, so a later statement fails
  // as well.
  EXPECT_THROW(Execute(*connection, {Make("SELECT 1")}), Platform::Pg::ConnectionException);
}

TEST_F(ConnectionTest, ConnectFailuresAreReported) {
  // Relies on nothing listening on port 1 of the local machine.
  EXPECT_THROW(Tests::RunAsync(io_, Connection::OpenAsync(io_.get_executor(),
                                                          ConnectionString::Parse("Host=127.0.0.1;Port=1;Timeout=3"))),
               Platform::Pg::ConnectionException);
  try {
    // The appended password must win over one already in the string. The server has to check
    // passwords too: with trust authentication the connection would succeed and the test would
    // fail.
    Open(";Password=wrong");
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const Platform::Pg::ConnectionException& error) {
    EXPECT_THAT(error.what(), HasSubstr("password"));
  }
}

}  // namespace

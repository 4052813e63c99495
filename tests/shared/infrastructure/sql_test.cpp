#include "shared/infrastructure/database/sql.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <boost/asio/io_context.hpp>

namespace {

using Brastoke::Shared::Infrastructure::Database::MasterDbContext;
using Brastoke::Shared::Infrastructure::Database::Parameter;
using Brastoke::Shared::Infrastructure::Database::Sql;
using Platform::Pg::DbType;
using Platform::Pg::IsolationLevel;
using testing::ElementsAre;

struct Item : Brastoke::Shared::Domains::Entities::IEntity {};
struct Other : Brastoke::Shared::Domains::Entities::IEntity {};

std::vector<std::shared_ptr<Item>> ReadNothing(Platform::Pg::DataReader&) { return {}; }

class SqlBuilder : public testing::Test {
 protected:
  // Keeps the order of the command's parameter list, since the tests compare order as well as
  // names. The index must belong to a command that was already added.
  std::vector<std::string> ParameterNames(const Sql& sql, int command = 0) {
    std::vector<std::string> names;
    for (const auto& parameter : sql.Commands()[command].Parameters) names.push_back(parameter.ParameterName);
    return names;
  }

  boost::asio::io_context io_;
  MasterDbContext context_{"Host=localhost", Platform::Logging::Logger("Tests.Sql")};
  Sql sql_{context_, Platform::Logging::Logger("Tests.Sql"), true, IsolationLevel::ReadCommitted};
};

// Row i holds @b = 10 * i and @a = i. @b comes first on purpose of comparison: the statements name
// @a first, so the tests can tell tuple order from row order.
std::vector<std::vector<Parameter>> Rows(int count) {
  std::vector<std::vector<Parameter>> rows;
  for (int i = 0; i < count; ++i) rows.push_back({Parameter("@b", i * 10), Parameter("@a", i)});
  return rows;
}

TEST_F(SqlBuilder, BulkExpansionRepeatsTheTupleOncePerRowWithNumberedParameters) {
  sql_.Command("INSERT INTO t (a, b, at, flag) VALUES (@a, @b, now(), true) RETURNING a")
      .AddParameterCollectionInsertBulk([] { return Rows(3); });
  // The row number is appended to the placeholders only; now() and true are repeated as they
  // stand. The text after the tuple appears once, behind the last row.
  EXPECT_EQ(sql_.Commands()[0].Text,
            "INSERT INTO t (a, b, at, flag) VALUES (@a0,@b0,now(),true), (@a1,@b1,now(),true), (@a2,@b2,now(),true) "
            "RETURNING a");
  // Parameters follow the order of the tuple, not that of the rows, which list @b first.
  EXPECT_THAT(ParameterNames(sql_), ElementsAre("@a0", "@b0", "@a1", "@b1", "@a2", "@b2"));
  // With two parameters per row, index 3 is the second one of row 1, which is @b1 with the value 1
  // * 10 = 10.
  EXPECT_EQ(sql_.Commands()[0].Parameters[3].Value, Platform::Pg::Value(int32_t{10}));
}

TEST_F(SqlBuilder, BulkExpansionKeepsNamesThatExtendEachOtherApart) {
  sql_.Command("INSERT INTO t (a, a1) VALUES (@a, @a1)").AddParameterCollectionInsertBulk([] {
    std::vector<std::vector<Parameter>> rows;
    // Eleven rows are the fewest that bring a clash: @a in row 10 would become @a10, the name @a1
    // already has in row 0.
    for (int i = 0; i < 11; ++i) rows.push_back({Parameter("@a", i), Parameter("@a1", 100 + i)});
    return rows;
  });
  auto names = ParameterNames(sql_);
  // Two parameters in each of 11 rows make 22 names. The set drops duplicates, so one clash would
  // lower the count.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 22u);
  // Row 9 uses the plain suffix, while row 10 of @a gets an underscore to stay clear of @a10. @a1
  // in row 10 becomes @a110, which is free.
  EXPECT_THAT(sql_.Commands()[0].Text, testing::HasSubstr("(@a9,@a19), (@a_10,@a110)"));
}

TEST_F(SqlBuilder, BulkExpansionFailuresLeaveTheSqlAsItWas) {
  const std::string noValues = "UPDATE t SET a = @a";
  sql_.Command(noValues);
  // Without a VALUES tuple there is nothing to repeat, and the text must stay as it was.
  EXPECT_THROW(sql_.AddParameterCollectionInsertBulk([] { return Rows(1); }), Platform::ArgumentOutOfRangeException);
  EXPECT_EQ(sql_.Commands()[0].Text, noValues);

  // The rows supply @a and @b but no @c, so the expansion fails on a placeholder without a value.
  const std::string missing = "INSERT INTO t VALUES (@a, @c)";
  sql_.Command(missing);
  EXPECT_THROW(sql_.AddParameterCollectionInsertBulk([] { return Rows(2); }), Platform::InvalidOperationException);
  // The index is 1 because the command that failed above is still in the list.
  EXPECT_EQ(sql_.Commands()[1].Text, missing);
  // @a did have a value in the rows, yet no parameter may remain from the failed attempt.
  EXPECT_TRUE(sql_.Commands()[1].Parameters.empty());
}

TEST_F(SqlBuilder, FindsTheFirstValuesTupleWithOneLevelOfNesting) {
  // The keyword matches in lower case and without a space before the parenthesis. The inner
  // parentheses of coalesce and now() do not end the tuple, and the text behind it is left out.
  EXPECT_EQ(Sql::GetValuesFromInsert("insert into t values(@a, coalesce(@b, 1), now()) ON CONFLICT DO NOTHING"),
            "(@a, coalesce(@b, 1), now())");
  // A statement without a tuple gives an empty string here, not an exception.
  EXPECT_EQ(Sql::GetValuesFromInsert("SELECT 1"), "");
  // The split is made at each comma, even inside a call, so coalesce(@b, 1) comes back as two
  // pieces. Outer parentheses and surrounding blanks are removed.
  EXPECT_THAT(Sql::GetParameters("( @a ,coalesce(@b, 1),  now())"), ElementsAre("@a", "coalesce(@b", "1)", "now()"));
  EXPECT_THROW(Sql::GetParameters(""), Platform::ArgumentOutOfRangeException);
}

TEST_F(SqlBuilder, EveryBuilderOperationNeedsACommand) {
  EXPECT_THROW(sql_.AddParameter(Parameter("@a", 1)), Platform::ArgumentOutOfRangeException);
  // Even an empty list is refused while there is no command.
  EXPECT_THROW(sql_.AddParameters({}), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(sql_.FetchCollection([](Platform::Pg::DataReader&) {}), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(sql_.AddParameterCollectionInsertBulk([] { return Rows(1); }), Platform::ArgumentOutOfRangeException);
}

TEST_F(SqlBuilder, CommandsKeepTheirIndexParametersAndReadersInOrder) {
  sql_.Command("SELECT @x")
      .AddParameter(Parameter("@x", true))
      .AddParameters({Parameter("@y", 1.5), Parameter("@z", std::string("t"), DbType::Text)})
      .FetchCollection(ReadNothing);
  sql_.FetchCollection([](Platform::Pg::DataReader&) {});
  sql_.Command("SELECT 2");
  ASSERT_EQ(sql_.Commands().size(), 2u);
  EXPECT_EQ(sql_.Commands()[1].Index, 1);
  EXPECT_THAT(ParameterNames(sql_), ElementsAre("@x", "@y", "@z"));
  const auto& readers = sql_.Commands()[0].Readers;
  ASSERT_EQ(readers.size(), 2u);
  EXPECT_EQ(readers[0].Type, Sql::FetchType::MultipleRows);
  EXPECT_TRUE(std::holds_alternative<Sql::CollectionReader>(readers[0].Function));
  EXPECT_TRUE(std::holds_alternative<Sql::RowVisitor>(readers[1].Function));
}

// A collection is read only as the type its reader produced: asking for another type does not compile.
template <typename T, typename Produced>
concept ReadableAs = requires(Sql& sql, Sql::Collection<Produced> collection) { sql.GetCollectionAsync<T>(collection); };
static_assert(ReadableAs<Item, Item>);
static_assert(!ReadableAs<Other, Item>);
static_assert(std::is_same_v<decltype(std::declval<Sql&>().FetchCollection(ReadNothing)), Sql::Collection<Item>>);

TEST(Parameter, TypedConstructorsSetThePostgresType) {
  struct Case {
    Parameter Made;
    DbType Type;
  };
  // Most cases let the C++ type of the value decide the database type. The Jsonb case names it
  // explicitly, as a string alone does not say whether it is text or JSON.
  for (const auto& c : {Case{Parameter("@i", 7), DbType::Integer}, Case{Parameter("@u", Platform::Uuid()), DbType::Uuid},
                        Case{Parameter("@t", Platform::DateTimeOffset(Platform::DateTime(2024, 1, 1), 0)),
                             DbType::TimestampTz},
                        Case{Parameter("@b", false), DbType::Boolean}, Case{Parameter("@d", 2.5), DbType::Double},
                        Case{Parameter("@j", std::string("{}"), DbType::Jsonb), DbType::Jsonb}}) {
    EXPECT_EQ(c.Made.Type, c.Type) << c.Made.Name;
    // Values such as false and a default Uuid still count as present.
    EXPECT_FALSE(c.Made.Value.IsAbsent()) << c.Made.Name;
  }
}

}  // namespace

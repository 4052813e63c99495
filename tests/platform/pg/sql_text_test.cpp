/*
 * Checks how BindPlaceholders splits SQL text into statements and turns named placeholders into
 * numbered ones. Each resulting statement carries its text and a list of indexes into the names
 * passed in, where position k of the list supplies the value for $k+1. Numbering restarts with
 * each statement. The table covers names, quoting, comments and splitting, and the last two tests
 * cover several parameters with the same name.
 */
#include "platform/pg/sql_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

namespace {

using Platform::Pg::BindPlaceholders;
using testing::ElementsAre;

// Texts and Parameters run in parallel, one entry for each expected statement. A statement without
// placeholders still needs an empty list in Parameters.
struct BindCase {
  const char* Sql;
  std::vector<std::string> Texts;
  std::vector<std::vector<size_t>> Parameters;
};

// GoogleTest finds this overload by argument lookup and prints the SQL for a failing case instead
// of raw bytes.
void PrintTo(const BindCase& c, std::ostream* out) { *out << c.Sql; }

class Placeholders : public testing::TestWithParam<BindCase> {};

// Parameters of every case, by index: 0 @key1, 1 @key10, 2 @e.entity_id2, 3 name (no at-sign), 4 @Mixed
TEST_P(Placeholders, BindByTheirWholeNameOutsideQuotedText) {
  std::vector<std::string_view> names{"@key1", "@key10", "@e.entity_id2", "name", "@Mixed"};
  auto statements = BindPlaceholders(GetParam().Sql, names);
  std::vector<std::string> texts;
  std::vector<std::vector<size_t>> parameters;
  for (auto& statement : statements) {
    texts.push_back(statement.Text);
    parameters.push_back(statement.Parameters);
  }
  EXPECT_EQ(texts, GetParam().Texts);
  EXPECT_EQ(parameters, GetParam().Parameters);
}

// In the first case @key10 comes first and becomes $1, @key1 becomes $2, and the repeated @key10
// reuses $1, giving indexes {1, 0}. Other cases show that names match without regard to case,
// unknown names stay as written, and blank statements between semicolons are dropped.
INSTANTIATE_TEST_SUITE_P(
    SqlText, Placeholders,
    testing::Values(
        BindCase{"SELECT @key10, @key1, @key10", {"SELECT $1, $2, $1"}, {{1, 0}}},
        BindCase{"WHERE e.entity_id > @e.entity_id2 AND n = @name", {"WHERE e.entity_id > $1 AND n = $2"}, {{2, 3}}},
        BindCase{"WHERE tags @> @key1 AND doc @@ q", {"WHERE tags @> $1 AND doc @@ q"}, {{0}}},
        BindCase{"SELECT '@key1', \"@key1\", E'\\'@key1', $$@key1$$, $t$ @key1 $t$",
                 {"SELECT '@key1', \"@key1\", E'\\'@key1', $$@key1$$, $t$ @key1 $t$"},
                 {{}}},
        BindCase{"SELECT 1 -- @key1 ; still comment\n, /* @key1 /* nested; */ ; */ @key1",
                 {"SELECT 1 -- @key1 ; still comment\n, /* @key1 /* nested; */ ; */ $1"},
                 {{0}}},
        BindCase{"INSERT INTO t VALUES (@key1); SELECT @name;  ; ", {"INSERT INTO t VALUES ($1)", " SELECT $1"}, {{0}, {3}}},
        BindCase{"SELECT @unknown, @mixed, @KEY1", {"SELECT @unknown, $1, $2"}, {{4, 0}}},
        BindCase{"SELECT 'it''s;' ; DO $body$ BEGIN PERFORM 1; END $body$",
                 {"SELECT 'it''s;' ", " DO $body$ BEGIN PERFORM 1; END $body$"},
                 {{}, {}}},
        BindCase{"SELECT a$b, $1 FROM x", {"SELECT a$b, $1 FROM x"}, {{}}}));

// The first @x10 takes index 0 and the second index 2, while the unique @y keeps $2 both times.
// Occurrences are counted across statements: by the second one both are used up, so the last,
// index 2, serves each further @x10.
TEST(SqlText, ParametersSharingANameBindInTheOrderOfTheirOccurrences) {
  std::vector<std::string_view> names{"@x10", "@y", "@x10"};
  auto statements = BindPlaceholders("VALUES (@x10, @y), (@x10, @y); SELECT @x10, @x10", names);
  // An assertion rather than an expectation, because the lines below index both statements.
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0].Text, "VALUES ($1, $2), ($3, $2)");
  EXPECT_EQ(statements[0].Parameters, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(statements[1].Parameters, (std::vector<size_t>{2}));
}

TEST(SqlText, ASharedNameBindsInOrderWhereverThePlaceholdersLeaveTheParametersOrder) {
  std::vector<std::string_view> names{"@a", "@b", "@a"};
  // In the second case @b appears first and takes $1, so the indexes are {1, 0, 2}. In the last,
  // @a occurs once, so its second parameter is left out of the list.
  const std::tuple<const char*, const char*, std::vector<size_t>> cases[] = {
      {"SELECT @a, @b, @a, @a", "SELECT $1, $2, $3, $3", {0, 1, 2}},
      {"SELECT @b, @a, @a, @a", "SELECT $1, $2, $3, $3", {1, 0, 2}},
      {"SELECT @a, @a, @b", "SELECT $1, $2, $3", {0, 2, 1}},
      {"SELECT @a, @B, @b", "SELECT $1, $2, $2", {0, 1}},
  };
  for (const auto& [sql, text, parameters] : cases) {
    SCOPED_TRACE(sql);
    auto statements = BindPlaceholders(sql, names);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].Text, text);
    EXPECT_EQ(statements[0].Parameters, parameters);
  }
}

}  // namespace

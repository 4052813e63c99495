/*
 * Checks how a filter request becomes the end of an SQL statement: WHERE, ORDER BY and LIMIT,
 * along with the parameters to bind. GetFilterQuery takes the request, the cursor's column, a
 * table alias that may be empty, and the number after which parameter suffixes continue. Values
 * travel as parameters, while field names become part of the text and are therefore checked. Small
 * helpers build fields, filters and query nodes, and the tests compare the resulting text exactly,
 * spaces included.
 */
#include "shared/infrastructure/extensions/filter_query.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

using namespace Brastoke::Shared::Domains::Entities;
using Brastoke::Shared::Infrastructure::Extensions::GetFilterQuery;
using Platform::Json::Value;

FieldType TextField(std::string name, bool isArray = false) {
  // Copied first, since the return statement moves from name.
  auto column = name;
  // An array column is typed by its items, as the services bind it.
  return FieldType{std::move(name), std::move(column), PropertyType::String, isArray};
}

Filter MakeFilter(FieldType fieldType, ComparationOperator comparation, FilterValue value) {
  Filter filter;
  // The name must be copied before the next line moves the whole field type away.
  filter.Field = fieldType.Name;
  filter.FieldType = std::move(fieldType);
  filter.Operator = comparation;
  filter.Value = std::move(value);
  return filter;
}

Query Leaf(Filter filter) {
  Query query;
  query.Filter = std::move(filter);
  return query;
}

Get<Platform::Uuid> WithLimit(Get<Platform::Uuid> get, int limit) {
  // Each emplace creates a fresh object, so paging data already in the request would be dropped;
  // the limit is then the only setting given.
  get.Meta.emplace().Pagination.emplace().Limit = limit;
  return get;
}

// Gives a parameter without a value a visible text of its own, so it cannot be mistaken for an
// empty string.
std::string ParameterText(const Brastoke::Shared::Infrastructure::Database::Parameter& parameter) {
  return parameter.Value.Text().value_or("<null>");
}

TEST(FilterQuery, ClauseTexts) {
  auto slugEq = MakeFilter(TextField("slug"), ComparationOperator::EQ, Value("abc"));
  auto tagsEq = MakeFilter(TextField("tags", true), ComparationOperator::EQ, Value("abc"));
  auto tagsNe = MakeFilter(TextField("tags", true), ComparationOperator::NE, Value("abc"));
  auto nameNe = MakeFilter(TextField("name"), ComparationOperator::NE, Value("x"));

  Get<Platform::Uuid> andList;
  andList.Query.And = {Leaf(slugEq), Leaf(nameNe)};
  Get<Platform::Uuid> orList;
  orList.Query.Or = {Leaf(slugEq), Leaf(nameNe)};
  // This node has a filter of its own as well as a list. The two are joined by AND, and the list
  // stands in parentheses so that an OR inside it could not weaken the node's filter.
  Get<Platform::Uuid> mixed(slugEq);
  mixed.Query.Or = {Leaf(nameNe)};

  // A limit of zero or less adds no LIMIT at all. For an array column, equality means that the
  // array contains the value, and inequality negates that whole test. The alias goes in front of
  // columns but not into parameter names.
  struct Case {
    const char* name;
    Get<Platform::Uuid> request;
    std::string alias;
    std::string expected;
  } cases[] = {
      {"limit only", WithLimit({}, 10), "", " LIMIT 10"},
      {"limit zero", WithLimit({}, 0), "", ""},
      {"negative limit", WithLimit({}, -1), "", ""},
      {"equal", Get<Platform::Uuid>(slugEq), "", " WHERE slug = @slug2"},
      {"equal on array", Get<Platform::Uuid>(tagsEq), "", " WHERE tags @> ARRAY[@tags2]"},
      {"not equal on array", Get<Platform::Uuid>(tagsNe), "t", " WHERE  NOT (t.tags @> ARRAY[@tags2])"},
      {"and list", andList, "", " WHERE (slug = @slug2 AND name != @name3)"},
      {"or list with alias", orList, "ed", " WHERE (ed.slug = @slug2 OR ed.name != @name3)"},
      {"node with filter and list", mixed, "", " WHERE slug = @slug2 AND (name != @name3)"},
  };
  for (auto& c : cases) {
    // The 1 says that one number is already taken, so the first parameter ends in 2 and the next
    // in 3.
    EXPECT_EQ(GetFilterQuery(c.request, "id", c.alias, 1).first, c.expected) << c.name;
  }
}

TEST(FilterQuery, ContainsMakesLikePatternsAndArrayExistsText) {
  // The percent signs belong to the bound value and not to the SQL: abc is sent as %abc%.
  // ICONTAINS differs from CONTAINS in using ILIKE, which ignores case.
  auto [text, parameters] =
      GetFilterQuery(Get<Platform::Uuid>(MakeFilter(TextField("name"), ComparationOperator::ICONTAINS, Value("abc"))),
                     "id", "", 1);
  EXPECT_EQ(text, " WHERE name ILIKE @name2");
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].Name, "@name2");
  EXPECT_EQ(ParameterText(parameters[0]), "%abc%");

  // LIKE cannot be applied to an array as a whole, so the column is unnested and one matching item
  // is enough.
  auto arrayText =
      GetFilterQuery(Get<Platform::Uuid>(MakeFilter(TextField("tags", true), ComparationOperator::CONTAINS, Value("a"))),
                     "id", "e", 1)
          .first;
  // The comparison includes line ends and indentation, so a change to the layout of the generated
  // text fails here.
  EXPECT_EQ(arrayText,
            " WHERE \r\n                EXISTS (\r\n                    SELECT 1\r\n                    FROM unnest(e.tags)"
            " AS ____array_item\r\n                    WHERE ____array_item LIKE @tags2  \r\n                )");
}

TEST(FilterQuery, CursorSortAndLimitWithAlias) {
  auto cursor = Platform::Uuid::ParseExact("0190c2e4-0000-7000-8000-000000000001");
  Get<Platform::Uuid> request(MakeFilter(TextField("slug"), ComparationOperator::EQ, Value("s")));
  auto& meta = request.Meta.emplace();
  meta.Pagination.emplace();
  meta.Pagination->Cursor = cursor;
  // PREV selects rows below the cursor, hence the < in the expected text. The last request of this
  // test sets no direction and gets >.
  meta.Pagination->Direction = PaginationDirection::PREV;
  meta.Pagination->Limit = 5;
  meta.OrderBies = std::vector<OrderBy>{{"x", FieldType{"x", "x", PropertyType::String, false}, OrderByDirection::ASC},
                                        {"y", FieldType{"y", "y", PropertyType::String, false}, OrderByDirection::DESC}};

  // Counting starts after 10: the filter takes 11 and the cursor, which is added behind it, takes
  // 12. The sort columns get the alias but need no parameters.
  auto [text, parameters] = GetFilterQuery(request, "entity_definition_id", "ed", 10);
  EXPECT_EQ(text,
            " WHERE ed.slug = @slug11 AND ed.entity_definition_id<@entity_definition_id12 ORDER BY ed.x ASC, ed.y DESC"
            " LIMIT 5");
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[1].Name, "@entity_definition_id12");
  EXPECT_EQ(ParameterText(parameters[1]), cursor.ToString());

  Get<Platform::Uuid> cursorOnly;
  cursorOnly.Meta.emplace().Pagination.emplace().Cursor = cursor;
  cursorOnly.Meta->Pagination->Limit = 0;
  // The column is passed with its prefix and no alias, and the dot is carried over into the
  // parameter name. The limit of zero again leaves LIMIT out.
  EXPECT_EQ(GetFilterQuery(cursorOnly, "e.entity_id", "", 1).first, " WHERE e.entity_id>@e.entity_id2");
}

TEST(FilterQuery, ValuesAreParsedByTheirPropertyType) {
  // The text that is bound comes from the parsed value and not from the input: spaces around 42
  // vanish, the comma in 1,234.5 is dropped, and a UUID in braces comes out bare and in lower
  // case.
  struct Case {
    PropertyType type;
    Value value;
    std::string expected;
  } cases[] = {
      {PropertyType::Integer, Value(" 42 "), "42"},
      {PropertyType::Number, Value("1,234.5"), "1234.5"},
      {PropertyType::Boolean, Value(true), "true"},
      {PropertyType::Boolean, Value("FALSE"), "false"},
      {PropertyType::Guid, Value("{0190C2E4-0000-7000-8000-000000000001}"), "0190c2e4-0000-7000-8000-000000000001"},
  };
  for (auto& c : cases) {
    auto filter = MakeFilter(FieldType{"f", "f", c.type, false}, ComparationOperator::EQ, c.value);
    auto parameters = GetFilterQuery(Get<Platform::Uuid>(filter), "id", "", 1).second;
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(ParameterText(parameters[0]), c.expected) << static_cast<int>(c.type);
  }
}

TEST(FilterQuery, RefusalsCarryTheirMessages) {
  auto translate = [](Filter filter) { return GetFilterQuery(Get<Platform::Uuid>(std::move(filter)), "id", "", 1); };
  // The exception type cannot be deduced from the arguments, which is why the calls below name it
  // through operator(). An exception of another type is not caught here and fails the test.
  auto expectMessage = [&]<typename E>(Filter filter, const std::string& message) {
    try {
      translate(std::move(filter));
      ADD_FAILURE() << "no error for " << message;
    } catch (const E& error) {
      EXPECT_EQ(error.what(), message);
    }
  };
  expectMessage.operator()<Platform::NotSupportedException>(
      MakeFilter(TextField("age"), ComparationOperator::GT, Value("1")), "Operator GT is not supported for field age.");
  // This message names the parameter, @born2, whereas the one for an unsupported operator names
  // the field.
  expectMessage.operator()<Platform::NotSupportedException>(
      MakeFilter(FieldType{"born", "born", PropertyType::Date, false}, ComparationOperator::EQ, Value("2020-01-01")),
      "Type Date is not supported for field @born2.");

  auto badInteger = MakeFilter(FieldType{"n", "n", PropertyType::Integer, false}, ComparationOperator::GT, Value("x"));
  EXPECT_THROW(translate(badInteger), Platform::FormatException) << "the value is parsed before the operator";
  auto hugeInteger =
      MakeFilter(FieldType{"n", "n", PropertyType::Integer, false}, ComparationOperator::EQ, Value("99999999999"));
  EXPECT_THROW(translate(hugeInteger), Platform::OverflowException);
  // A filter without a value and one holding a JSON null are refused alike, so EQ cannot be used
  // to look for nulls.
  EXPECT_THROW(translate(MakeFilter(TextField("name"), ComparationOperator::EQ, FilterValue{})),
               Platform::ArgumentException);
  EXPECT_THROW(translate(MakeFilter(TextField("name"), ComparationOperator::EQ, Value(nullptr))),
               Platform::ArgumentException);

  // Built by hand because MakeFilter always sets the field type, and its absence is what is
  // tested.
  Filter unbound;
  unbound.Field = "name";
  unbound.Value = Value("x");
  unbound.Operator = ComparationOperator::EQ;
  EXPECT_THROW(translate(unbound), Platform::InvalidOperationException);
}

TEST(FilterQuery, FieldNamesThatCouldChangeTheSqlAreRefused) {
  // A field name is written into the SQL as it is, so blanks, quotes, brackets, semicolons and the
  // empty name are refused. So is a dot: a table prefix has to come through the alias.
  for (const char* field : {"name; DROP TABLE schema", "a b", "x'--", "n)", "", "a.b"}) {
    auto filter = MakeFilter(TextField(field), ComparationOperator::EQ, Value("v"));
    EXPECT_THROW(GetFilterQuery(Get<Platform::Uuid>(filter), "id", "", 1), Platform::ArgumentException) << field;
  }
  // The same kind of text is accepted as a value, because only its placeholder enters the SQL and
  // the parameter carries it unchanged.
  auto [text, parameters] = GetFilterQuery(
      Get<Platform::Uuid>(MakeFilter(TextField("name"), ComparationOperator::EQ, Value("'; DROP TABLE schema; --"))),
      "id", "", 1);
  EXPECT_EQ(text, " WHERE name = @name2");
  EXPECT_EQ(ParameterText(parameters[0]), "'; DROP TABLE schema; --");
}

}  // namespace

/*
 * Runs two request validators over tables of cases and compares their failures with the expected
 * ones. Small builders turn JSON text into filters, queries and commands, so that a case shows
 * only what matters to it. Both Validate results and expectations are lists, so the order and
 * number of failures are part of what is checked, not just their presence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_validator.hpp"
#include "application/schema/queries/get_schemas/get_schemas_query_validator.hpp"
#include "platform/json/parser.hpp"

namespace {

using Brastoke::Application::EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
using Brastoke::Application::EntityInstance::Models::RequestEntityDto;
using Brastoke::Application::MasterDatas::Commands::CreateEntityInstances::
    CreateEntityInstancesCommandValidator;
using Brastoke::Application::Schema::Queries::GetSchemas::GetSchemasQuery;
using Brastoke::Application::Schema::Queries::GetSchemas::GetSchemasQueryValidator;
using Brastoke::Shared::Models::Filter;
using Brastoke::Shared::Models::Query;
using Platform::Validation::ValidationFailure;

constexpr const char* kUuid = "0190b3a2-7c4e-7d10-9a2b-3c4d5e6f7a8b";
const std::string kFieldMessage = "Field must be one of: id, definitionId";

// The field name is quoted as it was sent, even when it is unknown; an absent one gives "Value for
// '' must be of type ...".
std::string TypeMessage(const std::string& field) {
  return "Value for '" + field + "' must be of type [id, Guid],[definitionId, String].";
}

// `json` is JSON text, so a string value needs quotes of its own: "\"abc\"" is a text, "42" a
// number and "null" a JSON null.
Filter JsonFilter(const char* field, const char* json) {
  Filter filter;
  filter.Field = field;
  filter.Value = Platform::Json::Parse(json);
  return filter;
}

using Queries = std::optional<std::vector<Query>>;

// std::nullopt leaves a part absent, which differs from a list that is present but has no items.
Query Node(Queries andList, Queries orList, std::optional<Filter> filter) {
  Query query;
  query.And = std::move(andList);
  query.Or = std::move(orList);
  query.Filter = std::move(filter);
  return query;
}

Query FilterQuery(Filter filter) {
  return Node(std::nullopt, std::nullopt, std::move(filter));
}

// The field "x" is not an accepted name, so a case that passes with these items shows that nested
// filters are not examined. A count of 0 gives a list that is present but empty.
std::vector<Query> Several(std::size_t count) {
  return std::vector<Query>(count, FilterQuery(JsonFilter("x", "1")));
}

GetSchemasQuery WithQuery(std::optional<Query> query) {
  GetSchemasQuery request;
  request.Query = std::move(query);
  return request;
}

TEST(GetSchemasQueryValidator, ChecksTheRootOfTheQueryAndItsFilter) {
  // Expected when two or three parts are set. A query with no part set passes, as does an absent
  // query.
  const ValidationFailure kTooMany{"", "Exactly one of 'And', 'Or', or 'Filter' must be set."};
  struct Case {
    const char* name;
    GetSchemasQuery request;
    std::vector<ValidationFailure> expected;
  };
  // The filters in this query and the next are valid by themselves, so the count of set parts is
  // the only failure expected.
  const Query andAndFilter =
      Node(Several(1), std::nullopt, JsonFilter("id", "\"0190b3a2-7c4e-7d10-9a2b-3c4d5e6f7a8b\""));
  const Query allThree = Node(Several(1), Several(2), JsonFilter("definitionId", "\"a\""));
  // A wrong field name yields two failures, first for the field and then for the type, even when
  // the value would suit a known field: "Id" with a valid UUID gets both. A known field with a bad
  // value yields the type failure alone. The blank definitionId is a space, a tab and a space once
  // the JSON escape is read, and it is refused like the empty one.
  const std::vector<Case> cases{
      {"no query", WithQuery(std::nullopt), {}},
      {"empty query", WithQuery(Query{}), {}},
      {"only and, nested filters not examined", WithQuery(Node(Several(2), std::nullopt, std::nullopt)), {}},
      {"only or", WithQuery(Node(std::nullopt, Several(1), std::nullopt)), {}},
      {"empty and does not count",
       WithQuery(Node(Several(0), std::nullopt, JsonFilter("definitionId", "\"a\""))),
       {}},
      {"and with filter", WithQuery(andAndFilter), {kTooMany}},
      {"all three, and the filter is still checked", WithQuery(allThree), {kTooMany}},
      {"id as a UUID text",
       WithQuery(FilterQuery(JsonFilter("id", (std::string("\"") + kUuid + "\"").c_str()))),
       {}},
      {"id in braces",
       WithQuery(FilterQuery(JsonFilter("id", "\"{0190b3a2-7c4e-7d10-9a2b-3c4d5e6f7a8b}\""))),
       {}},
      {"id as a number",
       WithQuery(FilterQuery(JsonFilter("id", "42"))),
       {{"Query.Filter", TypeMessage("id")}}},
      {"id not a UUID",
       WithQuery(FilterQuery(JsonFilter("id", "\"abc\""))),
       {{"Query.Filter", TypeMessage("id")}}},
      {"definitionId blank",
       WithQuery(FilterQuery(JsonFilter("definitionId", "\" \\t \""))),
       {{"Query.Filter", TypeMessage("definitionId")}}},
      {"definitionId empty",
       WithQuery(FilterQuery(JsonFilter("definitionId", "\"\""))),
       {{"Query.Filter", TypeMessage("definitionId")}}},
      {"definitionId a text", WithQuery(FilterQuery(JsonFilter("definitionId", "\"https://x/s\""))), {}},
      {"definitionId null",
       WithQuery(FilterQuery(JsonFilter("definitionId", "null"))),
       {{"Query.Filter", TypeMessage("definitionId")}}},
      {"names compare exactly",
       WithQuery(FilterQuery(JsonFilter("Id", (std::string("\"") + kUuid + "\"").c_str()))),
       {{"Query.Filter.Field", kFieldMessage}, {"Query.Filter", TypeMessage("Id")}}},
      {"unknown field",
       WithQuery(FilterQuery(JsonFilter("name", "\"a\""))),
       {{"Query.Filter.Field", kFieldMessage}, {"Query.Filter", TypeMessage("name")}}},
      {"absent field",
       WithQuery(FilterQuery(Filter{})),
       {{"Query.Filter.Field", kFieldMessage}, {"Query.Filter", TypeMessage("")}}},
  };
  const GetSchemasQueryValidator validator;
  for (const auto& testCase : cases) {
    // The case name tells which row failed, as the loop goes on after a mismatch.
    EXPECT_EQ(validator.Validate(testCase.request).Errors, testCase.expected) << testCase.name;
  }
}

// Here the filter value holds a C++ type directly instead of parsed JSON, and the type has to
// match exactly. A std::string with a valid UUID is refused for "id", although the same text given
// as JSON passes in the test above. A value that was never set, std::monostate, is refused as
// well.
TEST(GetSchemasQueryValidator, ValuesSetByCodePassWhenTheyHaveTheFieldsType) {
  struct Case {
    const char* field;
    Brastoke::Shared::Domains::Entities::FilterValue value;
    bool valid;
  };
  const std::vector<Case> cases{
      {"id", Platform::Uuid::ParseExact(kUuid), true},
      {"id", std::string(kUuid), false},
      {"definitionId", std::string("a"), true},
      {"definitionId", Platform::Uuid::ParseExact(kUuid), false},
      {"definitionId", std::monostate{}, false},
  };
  const GetSchemasQueryValidator validator;
  for (const auto& testCase : cases) {
    Filter filter;
    filter.Field = testCase.field;
    filter.Value = testCase.value;
    EXPECT_EQ(validator.Validate(WithQuery(FilterQuery(filter))).IsValid(), testCase.valid) << testCase.field;
  }
}

RequestEntityDto Entity(const char* payload) {
  RequestEntityDto entity;
  // A null pointer leaves the payload at its default, whereas the text "null" stores a JSON null.
  // The cases below expect the same message for both.
  if (payload != nullptr) entity.Payload = Platform::Json::Parse(payload);
  return entity;
}

CreateEntityInstancesCommand WithEntities(std::optional<std::vector<RequestEntityDto>> entities) {
  CreateEntityInstancesCommand command;
  // The slug is only filler: the case with a default command leaves it unset and still expects no
  // failure about it.
  command.Slug = "orders";
  command.Entities = std::move(entities);
  return command;
}

TEST(CreateEntityInstancesCommandValidator, ReportsTheListThenEachPayload) {
  // A null list is reported by both rules, kNull and then kEmpty, so the first failure does not
  // end the checks. A default command gets kEmpty alone.
  const ValidationFailure kNull{"Entities", "Entities cannot be null."};
  const ValidationFailure kEmpty{"Entities", "Entities cannot be empty."};
  const std::string kPayload = "Payload cannot be null or undefined.";
  struct Case {
    const char* name;
    CreateEntityInstancesCommand command;
    std::vector<ValidationFailure> expected;
  };
  // The index in the property name is the item's position in the list, not a count of failures:
  // payloads null, {} and null give Entities[0] and Entities[2]. The number 0 and an empty object
  // count as payloads.
  const std::vector<Case> cases{
      {"body without entities", CreateEntityInstancesCommand{}, {kEmpty}},
      {"entities null", WithEntities(std::nullopt), {kNull, kEmpty}},
      {"valid", WithEntities(std::vector{Entity("{}"), Entity("0")}), {}},
      {"second without payload",
       WithEntities(std::vector{Entity("{\"a\":1}"), Entity(nullptr)}),
       {{"Entities[1].Payload", kPayload}}},
      {"JSON null payloads in item order",
       WithEntities(std::vector{Entity("null"), Entity("{}"), Entity("null")}),
       {{"Entities[0].Payload", kPayload}, {"Entities[2].Payload", kPayload}}},
  };
  const CreateEntityInstancesCommandValidator validator;
  for (const auto& testCase : cases) {
    EXPECT_EQ(validator.Validate(testCase.command).Errors, testCase.expected) << testCase.name;
  }
}

}  // namespace

#include "host/json/http_json.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/json/app_json_serializer_context.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/json.hpp"

// The JSON form of each API record: the bodies the routes read and the bodies they write.
namespace {

namespace Schema = Brastoke::Application::Schema;
namespace Definition = Brastoke::Application::EntityDefinition;
namespace Instance = Brastoke::Application::EntityInstance;
namespace Models = Brastoke::Shared::Models;
using Platform::DateTime;
using Platform::DateTimeKind;
using Platform::Uuid;
using Platform::Json::Parse;
using Platform::Json::ParseError;
using VeltraneApi::HttpJson::Bind;
using VeltraneApi::HttpJson::Write;

constexpr const char* kIdText = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOtherText = "018f2a3b-0000-7000-8000-000000000001";
const Uuid kId = Uuid::ParseExact(kIdText);
const Uuid kOther = Uuid::ParseExact(kOtherText);
const DateTime kCreated = DateTime(2024, 5, 17, 10, 21, 33, DateTimeKind::Utc).AddTicks(1'234'500);
constexpr const char* kCreatedText = "2024-05-17T10:21:33.12345Z";

template <typename Record>
Record BindOk(const std::string& body) {
  auto record = Bind<Record>(body);
  if (!record) throw std::logic_error("bound as null: " + body);
  return std::move(*record);
}

TEST(SchemaBodies, CommandsReadTheirListUnderAnyCaseOfSchemas) {
  for (const char* name : {"schemas", "Schemas", "SCHEMAS"}) {
    const std::string body = std::string(R"({")") + name +
                             R"(":[{"ID":"0F8FAD5B-D9CB-469F-A165-70867728950E","definition":{"type":"object"},"isActive":true}]})";
    const auto create = BindOk<Schema::Commands::CreateSchemas::CreateSchemasCommand>(body);
    const auto update = BindOk<Schema::Commands::UpdateSchemas::UpdateSchemasCommand>(body);
    ASSERT_TRUE(create.Schemas && create.Schemas->size() == 1) << name;
    EXPECT_EQ(create.Schemas, update.Schemas);
    const auto& item = (*create.Schemas)[0];
    EXPECT_EQ(item.Id, kId);
    EXPECT_EQ(item.Definition, Parse(R"({"type":"object"})"));
    EXPECT_TRUE(item.IsActive);
  }
  EXPECT_FALSE(BindOk<Schema::Commands::UpdateSchemas::UpdateSchemasCommand>("{}").Schemas);
  const auto defaults = BindOk<Schema::Commands::CreateSchemas::CreateSchemasCommand>(R"({"schemas":[{}]})");
  EXPECT_EQ((*defaults.Schemas)[0], Schema::Models::SchemaRequestDto{});
  EXPECT_TRUE((*defaults.Schemas)[0].Definition.IsUndefined());
}

TEST(SchemaBodies, ResponsesWriteTimesFirstAndNullMembers) {
  Schema::Models::SchemaResponseDto item;
  item.Id = kId;
  item.Definition = std::make_shared<const Platform::Json::Value>(Parse(R"({"$id":"urn:a","title":"<b>&'"})"));
  item.IsActive = true;
  item.CreatedAt = kCreated;
  const std::string itemText = std::string(R"({"createdAt":")") + kCreatedText + R"(","updatedAt":null,"id":")" +
                               kIdText + R"(","definition":{"$id":"urn:a","title":"<b>&'"},"isActive":true})";
  EXPECT_EQ(Write(Schema::Commands::CreateSchemas::CreateSchemasResponse{std::vector{item}}), R"({"schemas":[)" + itemText + "]}");
  EXPECT_EQ(Write(Schema::Commands::UpdateSchemas::UpdateSchemasResponse{}), R"({"schemas":null})");

  Schema::Queries::GetSchemas::GetSchemasResponse response;
  response.Schemas.emplace().push_back({item});
  response.Query.emplace().Filter.emplace().Field = "id";
  response.Query->Filter->Value = kId;
  auto& pagination = response.Meta.emplace().Pagination.emplace();
  pagination.Cursor.emplace().Next = kOther;
  pagination.Cursor->Previous = kId;
  EXPECT_EQ(Write(response), R"({"schemas":[)" + itemText +
                                 R"(],"success":true,"query":{"and":null,"or":null,"filter":{"field":"id","operator":"eq","value":")" +
                                 kIdText + R"("}},"meta":{"pagination":{"cursor":{"current":null,"next":")" + kOtherText +
                                 R"(","prev":")" + kIdText + R"("},"limit":10,"direction":"next"},"orderBy":null}})");
}

TEST(GetBodies, QueriesReadQueryAndMeta) {
  const std::string body = std::string(R"({"query":{"or":[{"filter":{"field":"name","operator":"istartsWith","value":"ab"}}]},)") +
                           R"("meta":{"pagination":{"cursor":")" + kIdText +
                           R"(","limit":"25","direction":"PREV"},"orderBy":[{"field":"name","direction":"desc"}]},"slug":"x"})";
  const auto schemas = BindOk<Schema::Queries::GetSchemas::GetSchemasQuery>(body);
  const auto definitions = BindOk<Definition::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery>(body);
  const auto instances = BindOk<Instance::Queries::GetEntityInstances::GetEntityInstancesQuery>(body);
  const auto exports = BindOk<Instance::Queries::ExportMasterDatas::ExportMasterDatasQuery>(body);
  EXPECT_EQ(schemas.Query, definitions.Query);
  EXPECT_EQ(schemas.Meta, instances.Meta);
  EXPECT_EQ(exports.Query, instances.Query);
  EXPECT_EQ(instances.Slug, "") << "the slug comes from the route";
  const auto& filter = (*schemas.Query->Or)[0].Filter;
  EXPECT_EQ(filter->Operator, Models::ComparationOperator::istartsWith);
  EXPECT_EQ(std::get<Platform::Json::Value>(filter->Value), Platform::Json::Value("ab"));
  EXPECT_EQ(schemas.Meta->Pagination->Cursor, kId);
  EXPECT_EQ(schemas.Meta->Pagination->Limit, 25);
  EXPECT_EQ(schemas.Meta->Pagination->Direction, Models::PaginationDirection::prev);
  EXPECT_EQ((*schemas.Meta->OrderBies)[0].Direction, Models::OrderByDirection::desc);
}

TEST(EntityDefinitionBodies, CommandsReadEveryMember) {
  const std::string body = std::string(R"({"entityDefinitions":[{"id":")") + kIdText +
                           R"(","name":"Customer","slug":"customer","schemaId":")" + kOtherText +
                           R"(","isActive":true,"keys":[{"name":"code","propertyPaths":["$.code","$.site"],"unique":true}],)" +
                           R"("filters":[{"name":"city","propertyPath":"$.address.city"}],)" +
                           R"("entityReferences":[{"entityDefinitionId":")" + kIdText + R"(","propertyPath":"$.parent"}]}]})";
  const auto create = BindOk<Definition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand>(body);
  const auto update = BindOk<Definition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand>(body);
  EXPECT_EQ(create.EntityDefinitions, update.EntityDefinitions);
  const auto& item = (*create.EntityDefinitions)[0];
  EXPECT_EQ(item.Id, kId);
  EXPECT_EQ(item.Name, "Customer");
  EXPECT_EQ(item.Slug, "customer");
  EXPECT_EQ(item.SchemaId, kOther);
  EXPECT_TRUE(item.IsActive);
  EXPECT_EQ((*item.Keys)[0], (Definition::Models::KeyDto{"code", std::vector<std::string>{"$.code", "$.site"}, true}));
  EXPECT_EQ((*item.Filters)[0], (Definition::Models::FilterDto{"city", "$.address.city"}));
  EXPECT_EQ((*item.EntityReferences)[0], (Definition::Models::EntityReferenceDto{kId, "$.parent"}));
}

TEST(EntityDefinitionBodies, ResponsesWriteTimesThenTheDefinition) {
  Definition::Models::EntityDefinitionResponse item;
  item.CreatedAt = kCreated;
  item.UpdatedAt = kCreated;
  item.Id = kId;
  item.Name = "Customer";
  item.SchemaId = kOther;
  item.Keys.emplace().push_back({"code", std::vector<std::string>{"$.code"}, false});
  item.EntityReferences.emplace();
  const std::string itemText = std::string(R"({"createdAt":")") + kCreatedText + R"(","updatedAt":")" + kCreatedText +
                               R"(","id":")" + kIdText + R"(","name":"Customer","slug":null,"schemaId":")" + kOtherText +
                               R"(","isActive":false,"keys":[{"name":"code","propertyPaths":["$.code"],"unique":false}],"filters":null,"entityReferences":[]})";
  EXPECT_EQ(Write(Definition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse{std::vector{item}}),
            R"({"entityDefinitions":[)" + itemText + "]}");
  EXPECT_EQ(Write(Definition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse{std::vector{item}}),
            R"({"entityDefinitions":[)" + itemText + "]}");
  Definition::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse response;
  response.EntityDefinitions.emplace();
  EXPECT_EQ(Write(response), R"({"entityDefinitions":[],"success":true,"query":null,"meta":null})");
}

TEST(EntityInstanceBodies, CommandsKeepAnEmptyListForAnAbsentOneAndSkipTheSlug) {
  using Command = Instance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
  EXPECT_EQ(BindOk<Command>("{}").Entities, std::vector<Instance::Models::RequestEntityDto>{});
  EXPECT_EQ(BindOk<Command>(R"({"entities":null})").Entities, std::nullopt);
  EXPECT_EQ(BindOk<Instance::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand>("{}").Entities,
            std::vector<Instance::Models::RequestEntityDto>{});
  const auto command = BindOk<Command>(std::string(R"({"slug":"other","entities":[{"id":")") + kIdText +
                                       R"(","version":"","payload":{"a":1}},{"id":null,"payload":null}]})");
  EXPECT_EQ(command.Slug, "");
  ASSERT_EQ(command.Entities->size(), 2u);
  EXPECT_EQ((*command.Entities)[0].Id, kId);
  EXPECT_EQ((*command.Entities)[0].Version, std::nullopt);
  EXPECT_EQ((*command.Entities)[0].Payload, Parse(R"({"a":1})"));
  EXPECT_EQ((*command.Entities)[1].Id, std::nullopt);
  EXPECT_TRUE((*command.Entities)[1].Payload.IsUndefined()) << "a null payload reads as no value";
}

TEST(EntityInstanceBodies, AnIdThatIsNoUuidIsTheConvertersErrorAndAWrongTokenAJsonError) {
  using Command = Instance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
  EXPECT_THROW(
      {
        try {
          Bind<Command>(R"({"entities":[{"id":"not-a-uuid"}]})");
        } catch (const ParseError&) {
          FAIL() << "a JSON error";
        }
      },
      Platform::FormatException);
  EXPECT_THROW(Bind<Command>(R"({"entities":[{"id":5}]})"), ParseError);
  EXPECT_THROW(Bind<Command>(R"({"entities":[{"version":{}}]})"), ParseError);
}

TEST(EntityInstanceBodies, ResponsesWriteCreatedAtWithACapitalAndAMissingPayloadAsAnEmptyObject) {
  Instance::Models::ResponseEntityDto item;
  item.Id = kId;
  item.Version = kOther;
  item.CreatedAt = kCreated;
  const std::string itemText = std::string(R"({"id":")") + kIdText + R"(","payload":{},"version":")" + kOtherText +
                               R"(","CreatedAt":")" + kCreatedText + R"(","updatedAt":null})";
  EXPECT_EQ(Write(Instance::Commands::CreateEntityInstances::CreateEntityInstancesResponse{std::vector{item}}),
            R"({"entities":[)" + itemText + "]}");
  EXPECT_EQ(Write(Instance::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse{std::vector{item}}),
            R"({"entities":[)" + itemText + "]}");
  Instance::Queries::GetEntityInstances::GetEntityInstancesResponse response;
  response.Entities.emplace().push_back(item);
  response.Success = true;
  EXPECT_EQ(Write(response), R"({"entities":[)" + itemText + R"(],"success":true,"query":null,"meta":null})");
  EXPECT_EQ(Write(Instance::Queries::ExportMasterDatas::ExportMasterDatasResponse{}), R"({"data":null})");
}

TEST(ErrorBodies, TheEnvelopeWritesSuccessFalseAndEveryMember) {
  EXPECT_EQ(Write(Models::ErrorResponse(Models::Error(Models::ErrorCodeResponse::INVALID_REQUEST,
                                                      {Models::ErrorDetailResponse("Field: id, Message: <bad>")}))),
            R"({"success":false,"error":{"code":1000,"message":"Invalid request","details":[{"message":"Field: id, Message: <bad>"}]}})");
  EXPECT_EQ(Write(Models::ErrorResponse(Models::Error(Models::ErrorCodeResponse::EXCEPTION, {}))),
            R"({"success":false,"error":{"code":9999,"message":"","details":[]}})");
  EXPECT_EQ(Write(Models::ErrorResponse()), R"({"success":false,"error":null})");
}

struct MemberCase {
  std::string member;
  std::string value;
  bool accepted;
  friend void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.member << ": " << c.value; }
};

class DefinitionItemMember : public testing::TestWithParam<MemberCase> {};

TEST_P(DefinitionItemMember, IsReadByItsValueRule) {
  const std::string body = R"({"entityDefinitions":[{")" + GetParam().member + R"(":)" + GetParam().value + "}]}";
  using Command = Definition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand;
  if (GetParam().accepted) {
    EXPECT_NO_THROW(Bind<Command>(body));
  } else {
    EXPECT_THROW(Bind<Command>(body), ParseError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ValueRules, DefinitionItemMember,
    testing::Values(
        // UUIDs: exactly 36 characters, either case; no other form, no null.
        MemberCase{"id", R"("0F8FAD5B-D9CB-469F-A165-70867728950E")", true},
        MemberCase{"schemaId", R"("00000000-0000-0000-0000-000000000000")", true},
        MemberCase{"id", R"("{0f8fad5b-d9cb-469f-a165-70867728950e}")", false},
        MemberCase{"id", R"("0f8fad5bd9cb469fa16570867728950e")", false},
        MemberCase{"id", R"x("(0f8fad5b-d9cb-469f-a165-70867728950e)")x", false},
        MemberCase{"id", R"(" 0f8fad5b-d9cb-469f-a165-70867728950e")", false},
        MemberCase{"id", R"("0f8fad5b-d9cb-469f-a165-70867728950g")", false}, MemberCase{"id", R"("")", false},
        MemberCase{"id", "null", false}, MemberCase{"id", "1", false},
        // Booleans: true or false only.
        MemberCase{"isActive", "false", true}, MemberCase{"isActive", "null", false},
        MemberCase{"isActive", R"("true")", false}, MemberCase{"isActive", "1", false},
        // Strings and lists take null; numbers are no strings.
        MemberCase{"name", "null", true}, MemberCase{"name", "5", false}, MemberCase{"keys", "null", true},
        MemberCase{"keys", "{}", false}, MemberCase{"keys", R"([{"propertyPaths":null}])", true},
        MemberCase{"keys", R"([{"propertyPaths":["a",null]}])", false},
        MemberCase{"keys", R"([{"unique":"false"}])", false},
        MemberCase{"entityReferences", R"([{"entityDefinitionId":null}])", false}));

}  // namespace

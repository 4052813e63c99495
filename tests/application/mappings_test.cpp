#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"
#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command.hpp"
#include "application/schema/queries/get_schemas/get_schemas_query.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace {

namespace Definitions = Brastoke::Application::EntityDefinition;
namespace Instances = Brastoke::Application::EntityInstance;
namespace Schemas = Brastoke::Application::Schema;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::Schema;
using Definitions::Models::EntityDefinitionRequest;
using Definitions::Models::EntityReferenceDto;
using Definitions::Models::FilterDto;
using Definitions::Models::KeyDto;
using testing::HasSubstr;

const Platform::Uuid kFirst = Platform::Uuid::ParseExact("0190b3a2-7c4e-7d10-9a2b-3c4d5e6f7a01");
const Platform::Uuid kSecond = Platform::Uuid::ParseExact("0190b3a2-7c4e-7d10-9a2b-3c4d5e6f7a02");
const Platform::DateTime kCreated(2024, 3, 5, 10, 20, 30, Platform::DateTimeKind::Utc);
const Platform::DateTime kUpdated(2024, 4, 6, 11, 0, 0, Platform::DateTimeKind::Utc);

std::string MissingMemberMessage(const std::function<void()>& map) {
  try {
    map();
  } catch (const Platform::ArgumentNullException& error) {
    return error.what();
  }
  return "no ArgumentNullException";
}

EntityDefinitionRequest DefinitionItem() {
  EntityDefinitionRequest item;
  item.Id = kFirst;
  item.Name = "Order";
  item.Slug = "orders";
  item.SchemaId = kSecond;
  item.IsActive = true;
  item.Keys = std::vector{KeyDto{"code", std::vector<std::string>{"$.code", "$.lines[*].sku"}, true}};
  item.Filters = std::vector{FilterDto{"customer", "$.customer"}};
  item.EntityReferences = std::vector{EntityReferenceDto{kSecond, "$.customer"}};
  return item;
}

TEST(EntityDefinitionMapping, CommandsBuildDefinitionsAndOnlyCreateKeepsReferences) {
  Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand create{
      std::vector{DefinitionItem()}};
  Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand update{
      std::vector{DefinitionItem()}};
  const auto created = std::move(create).ToEntityDestination();
  const auto updated = std::move(update).ToEntityDestination();

  for (const auto& definitions : {created, updated}) {
    ASSERT_EQ(definitions.size(), 1u);
    const EntityDefinition& definition = *definitions[0];
    EXPECT_EQ(definition.Id, kFirst);
    EXPECT_EQ(definition.Name, "Order");
    EXPECT_EQ(definition.Slug, "orders");
    EXPECT_TRUE(definition.IsActive);
    ASSERT_TRUE(definition.Schema);
    EXPECT_EQ(definition.Schema->Id, kSecond);
    ASSERT_EQ(definition.Keys.size(), 1u);
    EXPECT_EQ(definition.Keys[0].Name, "code");
    EXPECT_EQ(definition.Keys[0].PropertyPaths, (std::vector<std::string>{"$.code", "$.lines[*].sku"}));
    EXPECT_TRUE(definition.Keys[0].Unique);
    ASSERT_EQ(definition.Filters.size(), 1u);
    EXPECT_EQ(definition.Filters[0].PropertyPath, "$.customer");
  }
  ASSERT_EQ(created[0]->References.size(), 1u);
  EXPECT_EQ(created[0]->References[0].EntityDefinitionId, kSecond);
  EXPECT_EQ(created[0]->References[0].PropertyPath, "$.customer");
  EXPECT_TRUE(updated[0]->References.empty());

  auto withoutReferences = DefinitionItem();
  withoutReferences.EntityReferences.reset();
  Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand accepted{
      std::vector{withoutReferences}};
  EXPECT_TRUE(std::move(accepted).ToEntityDestination()[0]->References.empty());
}

TEST(EntityDefinitionMapping, AnAbsentMemberThatADefinitionNeedsIsNamed) {
  struct Case {
    std::function<void(EntityDefinitionRequest&)> breakItem;
    std::string member;
  };
  const std::vector<Case> cases{
      {[](auto& item) { item.Keys.reset(); }, "EntityDefinitions[1].Keys"},
      {[](auto& item) { item.Filters.reset(); }, "EntityDefinitions[1].Filters"},
      {[](auto& item) { item.Name.reset(); }, "EntityDefinitions[1].Name"},
      {[](auto& item) { item.Slug.reset(); }, "EntityDefinitions[1].Slug"},
      {[](auto& item) { item.Keys->push_back(KeyDto{}); }, "EntityDefinitions[1].Keys[1].Name"},
      {[](auto& item) {
         item.Keys->push_back(KeyDto{"k", {}, false});
       },
       "EntityDefinitions[1].Keys[1].PropertyPaths"},
      {[](auto& item) { item.Filters->at(0).PropertyPath.reset(); },
       "EntityDefinitions[1].Filters[0].PropertyPath"},
      {[](auto& item) { item.EntityReferences->at(0).PropertyPath.reset(); },
       "EntityDefinitions[1].EntityReferences[0].PropertyPath"},
  };
  for (const auto& testCase : cases) {
    auto broken = DefinitionItem();
    testCase.breakItem(broken);
    Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand command{
        std::vector{DefinitionItem(), broken}};
    EXPECT_EQ(MissingMemberMessage([&] { std::move(command).ToEntityDestination(); }),
              "request member '" + testCase.member + "' has no value");
  }
  EXPECT_THAT(MissingMemberMessage([] {
                Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand{}
                    .ToEntityDestination();
              }),
              HasSubstr("'EntityDefinitions'"));
}

std::shared_ptr<EntityDefinition> StoredDefinition(std::optional<Platform::DateTime> updatedAt) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Id = kFirst;
  definition->Name = "Order";
  definition->Slug = "orders";
  auto schema = std::make_shared<Schema>();
  schema->Id = kSecond;
  definition->Schema.Store(std::move(schema));
  definition->Keys.push_back({"code", {"$.code"}, true});
  definition->Filters.push_back({"customer", "$.customer"});
  definition->References.push_back({});
  definition->CreatedAt = kCreated;
  definition->UpdatedAt = updatedAt;
  return definition;
}

TEST(EntityDefinitionMapping, ResponsesShowNoReferencesAndUpdatedAtByKind) {
  const Definitions::Models::StoredEntityDefinitions definitions{StoredDefinition(kUpdated)};
  const auto created =
      Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse::ToEntityDestination(
          definitions);
  const auto updated =
      Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse::ToEntityDestination(
          definitions);
  const auto got =
      Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse::ToEntityDestination(
          definitions, std::nullopt, {});

  EXPECT_FALSE(created.EntityDefinitions->at(0).UpdatedAt);
  EXPECT_EQ(updated.EntityDefinitions->at(0).UpdatedAt, kUpdated);
  EXPECT_EQ(got.EntityDefinitions->at(0).UpdatedAt, kUpdated);
  EXPECT_TRUE(got.Success);
  for (const auto* items :
       {&*created.EntityDefinitions, &*updated.EntityDefinitions, &*got.EntityDefinitions}) {
    const auto& item = items->at(0);
    EXPECT_EQ(item.SchemaId, kSecond);
    EXPECT_EQ(item.CreatedAt, kCreated);
    EXPECT_EQ(item.Keys, (std::vector{KeyDto{"code", std::vector<std::string>{"$.code"}, true}}));
    EXPECT_EQ(item.Filters, (std::vector{FilterDto{"customer", "$.customer"}}));
    EXPECT_FALSE(item.EntityReferences);
  }

  auto withoutSchema = StoredDefinition(std::nullopt);
  withoutSchema->Schema.Store(nullptr);
  EXPECT_THAT(
      MissingMemberMessage([&] {
        Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse::ToEntityDestination(
            {withoutSchema});
      }),
      HasSubstr("'Schema'"));
}

TEST(SchemaMapping, CommandsMoveTheDocumentAndResponsesShowUpdatedAtByKind) {
  Schemas::Models::SchemaRequestDto item{kFirst, Platform::Json::Parse(R"({"$id":"https://x/a"})"), true};
  Schemas::Commands::CreateSchemas::CreateSchemasCommand command{std::vector{item}};
  auto schemas = std::move(command).ToEntityDestination();
  ASSERT_EQ(schemas.size(), 1u);
  EXPECT_EQ(schemas[0]->Id, kFirst);
  EXPECT_EQ(schemas[0]->Definition, item.Definition);
  EXPECT_TRUE(schemas[0]->IsActive);
  EXPECT_TRUE(schemas[0]->DefinitionId.empty());

  schemas[0]->CreatedAt = kCreated;
  schemas[0]->UpdatedAt = kUpdated;
  const auto created = Schemas::Commands::CreateSchemas::CreateSchemasResponse::ToEntityDestination(schemas);
  const auto updated = Schemas::Commands::UpdateSchemas::UpdateSchemasResponse::ToEntityDestination(schemas);
  const auto got = Schemas::Queries::GetSchemas::GetSchemasResponse::ToEntityDestination(
      Schemas::Models::StoredSchemas(schemas.begin(), schemas.end()), std::nullopt, {});
  EXPECT_FALSE(created.Schemas->at(0).UpdatedAt);
  EXPECT_EQ(updated.Schemas->at(0).UpdatedAt, kUpdated);
  EXPECT_EQ(got.Schemas->at(0).UpdatedAt, kUpdated);
  // The document is shared with the stored schema, not copied.
  EXPECT_EQ(got.Schemas->at(0).Definition.get(), &schemas[0]->Definition);
  EXPECT_EQ(*created.Schemas->at(0).Definition, item.Definition);
  EXPECT_EQ(created.Schemas->at(0).CreatedAt, kCreated);

  EXPECT_THAT(MissingMemberMessage(
                  [] { Schemas::Commands::UpdateSchemas::UpdateSchemasCommand{}.ToEntityDestination(); }),
              HasSubstr("'Schemas'"));
}

TEST(EntityInstanceMapping, CommandsAskForNewIdsAndGiveEachInstanceItsOwnDefinition) {
  Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand command;
  command.Slug = "orders";
  command.Entities =
      std::vector{Instances::Models::RequestEntityDto{{}, {}, Platform::Json::Parse("{\"a\":1}")},
                  Instances::Models::RequestEntityDto{kFirst, kSecond, Platform::Json::Parse("2")}};
  const auto instances = std::move(command).ToEntityDestination();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_TRUE(instances[0]->Id.IsEmpty());
  EXPECT_TRUE(instances[0]->Version.IsEmpty());
  EXPECT_EQ(instances[0]->Payload, Platform::Json::Parse("{\"a\":1}"));
  EXPECT_EQ(instances[1]->Id, kFirst);
  EXPECT_EQ(instances[1]->Version, kSecond);
  EXPECT_EQ(instances[0]->EntityDefinition->Slug, "orders");
  EXPECT_EQ(instances[1]->EntityDefinition->Slug, "orders");
  EXPECT_NE(instances[0]->EntityDefinition, instances[1]->EntityDefinition);

  Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand nullEntities;
  nullEntities.Entities.reset();
  EXPECT_THAT(MissingMemberMessage([&] { std::move(nullEntities).ToEntityDestination(); }),
              HasSubstr("'Entities'"));
}

TEST(EntityInstanceMapping, ResponsesShowUpdatedAtByKind) {
  struct Case {
    std::optional<Platform::DateTime> stored;
    std::optional<Platform::DateTime> create, update, get;
  };
  const std::vector<Case> cases{
      {kUpdated, std::nullopt, kUpdated, kUpdated},
      {std::nullopt, std::nullopt, std::nullopt, Platform::DateTime::MinValue()},
  };
  for (const auto& testCase : cases) {
    auto instance = std::make_shared<EntityInstance>();
    instance->Id = kFirst;
    instance->Version = kSecond;
    instance->Payload = Platform::Json::Parse("[1]");
    instance->CreatedAt = kCreated;
    instance->UpdatedAt = testCase.stored;
    const Instances::Models::EntityInstances instances{instance};
    const auto created =
        Instances::Commands::CreateEntityInstances::CreateEntityInstancesResponse::ToEntityDestination(
            instances);
    const auto updated =
        Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse::ToEntityDestination(
            instances);
    const auto got = Instances::Queries::GetEntityInstances::GetEntityInstancesResponse::ToEntityDestination(
        instances, std::nullopt, {});
    EXPECT_EQ(created.Entities->at(0).UpdatedAt, testCase.create);
    EXPECT_EQ(updated.Entities->at(0).UpdatedAt, testCase.update);
    EXPECT_EQ(got.Entities->at(0).UpdatedAt, testCase.get);
    const auto& item = got.Entities->at(0);
    EXPECT_EQ(item.Id, kFirst);
    EXPECT_EQ(item.Version, kSecond);
    EXPECT_EQ(item.CreatedAt, kCreated);
    EXPECT_EQ(item.Payload.get(), &instance->Payload);
  }
}

}  // namespace

// The nine handlers through the real services and repositories on a migrated database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_handler.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_handler.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_handler.hpp"
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_handler.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command_handler.hpp"
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query_handler.hpp"
#include "application/schema/commands/create_schemas/create_schemas_handler.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command_handler.hpp"
#include "application/schema/queries/get_schemas/get_schemas_handler.hpp"
#include "application/services/entity_definition_service.hpp"
#include "application/services/entity_instance_service.hpp"
#include "application/services/schema_service.hpp"
#include "infrastructure/repository_fixture.hpp"
#include "platform/errors/exceptions.hpp"

namespace {

namespace Definitions = Brastoke::Application::EntityDefinition;
namespace Instances = Brastoke::Application::EntityInstance;
namespace Schemas = Brastoke::Application::Schema;
using Brastoke::Application::Cache::EntityDefinitionCache;
using Brastoke::Application::Cache::SchemaCache;
using Brastoke::Application::Services::EntityDefinitionService;
using Brastoke::Application::Services::EntityInstanceService;
using Brastoke::Application::Services::SchemaService;
using Brastoke::Shared::Domains::Entities::Filter;
using Brastoke::Shared::Domains::Entities::Get;
using Brastoke::Shared::Models::MetaRequest;
using Brastoke::Shared::Models::PaginationDirection;
using Brastoke::Shared::Models::PaginationRequest;
using Platform::Logging::LogLevel;
using testing::ElementsAre;

// "code" is required, so every entity made by these tests needs it. SchemaItem replaces the "$id"
// to get several schemas out of this one text.
constexpr const char* kOrderSchema =
    R"({"$id":"urn:test:order","type":"object","properties":{"code":{"type":"string"}},"required":["code"]})";

// Builds the chain from repositories through services and caches to handlers once for each test.
// The repositories and the logger are inherited, and members are initialised in the order of their
// declaration, so each one has to stand below those it is built from.
class HandlersTest : public Tests::RepositoryTest {
 protected:
  /// The texts written at `level` by the handlers and the services (they share one capturing logger).
  std::vector<std::string> HandlerLines(LogLevel level) const { return sink_->Messages(level); }

  // The empty id asks for one to be assigned, and a test that wants a fixed id sets it afterwards.
  // The text is parsed anew on each call, so changing "$id" doesn't touch other items.
  static Schemas::Models::SchemaRequestDto SchemaItem(const std::string& id) {
    auto definition = Platform::Json::Parse(kOrderSchema);
    definition.AsObject().Set("$id", Platform::Json::Value(id));
    return Schemas::Models::SchemaRequestDto{Platform::Uuid::Empty(), std::move(definition), true};
  }

  // Goes through the handler and not the service, so each call also leaves the handler's log line
  // in the shared sink.
  Schemas::Commands::CreateSchemas::CreateSchemasResponse CreateSchemas(
      std::vector<Schemas::Models::SchemaRequestDto> items) {
    return Run(createSchemas_.HandleAsync({std::move(items)}));
  }

  /// A definition of the order schema (created here) with the key and filter "code".
  Definitions::Models::EntityDefinitionRequest DefinitionItem(const std::string& name) {
    // The schema is created on the first call within a test and reused by later ones. This helper
    // therefore writes to the database and the log the first time, although it only returns a
    // request item.
    if (!orderSchema_) orderSchema_ = CreateSchemas({SchemaItem("urn:test:order")}).Schemas->at(0).Id;
    Definitions::Models::EntityDefinitionRequest item;
    item.Name = name;
    item.Slug = name;
    item.SchemaId = *orderSchema_;
    item.IsActive = true;
    item.Keys = std::vector{Definitions::Models::KeyDto{"code", std::vector<std::string>{"$.code"}, true}};
    item.Filters = std::vector{Definitions::Models::FilterDto{"code", "$.code"}};
    return item;
  }

  // Items can share the order schema, as DefinitionItem gives each of them the same schema id.
  Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse CreateDefinitions(
      std::vector<Definitions::Models::EntityDefinitionRequest> items) {
    return Run(createDefinitions_.HandleAsync({std::move(items)}));
  }

  // Without id and version the entity counts as new. The code is placed in the JSON text
  // unescaped, so it must not contain quotes or backslashes.
  static Instances::Models::RequestEntityDto Entity(const std::string& code) {
    return {std::nullopt, std::nullopt, Platform::Json::Parse(R"({"code":")" + code + R"("})")};
  }

  // Stays empty until DefinitionItem has run, so a test may read it only after that.
  std::optional<Platform::Uuid> orderSchema_;
  SchemaService schemaService_{schemas_, logger_};
  EntityDefinitionService definitionService_{definitions_, schemaService_, logger_};
  // The loader turns a filter into a call of the schema service. It captures the fixture by
  // pointer and reaches the service at the time of the call, so the service must live at least as
  // long as the cache is used.
  SchemaCache schemaCache_{
      [this](Filter filter) { return schemaService_.GetAsync(Get<Platform::Uuid>(std::move(filter)), true); },
      std::chrono::seconds(60)};
  // Same arrangement for definitions. The instance service gets them through this cache and not
  // from the definition service, so that a slug is resolved here.
  EntityDefinitionCache definitionCache_{
      [this](Filter filter) { return definitionService_.GetAsync(Get<Platform::Uuid>(std::move(filter))); },
      std::chrono::seconds(60)};
  // Takes both caches, which is why it is declared after them.
  EntityInstanceService instanceService_{instances_, definitionCache_, schemaCache_, logger_};

  // The handlers hold no state that the tests share apart from the service and logger given to
  // them. The common logger is what lets HandlerLines find handler and service texts in one place.
  Schemas::Commands::CreateSchemas::CreateSchemasHandler createSchemas_{schemaService_, logger_};
  Schemas::Commands::UpdateSchemas::UpdateSchemasCommandHandler updateSchemas_{schemaService_, logger_};
  Schemas::Queries::GetSchemas::GetSchemasHandler getSchemas_{schemaService_, logger_};
  Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsHandler createDefinitions_{
      definitionService_, logger_};
  Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsHandler updateDefinitions_{
      definitionService_, logger_};
  Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsHandler getDefinitions_{definitionService_,
                                                                                          logger_};
  Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommandHandler createInstances_{
      instanceService_, logger_};
  Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommandHandler updateInstances_{
      instanceService_, logger_};
  Instances::Queries::GetEntityInstances::GetEntityInstancesQueryHandler getInstances_{instanceService_,
                                                                                       logger_};
};

// An empty id is replaced by a version 7 UUID, and a given id is kept. The update time is left out
// of the answer altogether instead of being shown as a minimum value.
TEST_F(HandlersTest, CreateSchemasAssignsMissingIdsAndShowsNoUpdateTime) {
  const auto given = Platform::Uuid::NewVersion7();
  auto withId = SchemaItem("urn:test:b");
  withId.Id = given;
  const auto response = CreateSchemas({SchemaItem("urn:test:a"), withId});

  ASSERT_EQ(response.Schemas->size(), 2u);
  const auto& assigned = response.Schemas->at(0);
  EXPECT_EQ(assigned.Id.Version(), 7);
  EXPECT_EQ(response.Schemas->at(1).Id, given);
  for (const auto& item : *response.Schemas) {
    // The minimum date stands for a time that was never set, so anything later proves that a real
    // creation time came back.
    EXPECT_GT(item.CreatedAt, Platform::DateTime::MinValue());
    EXPECT_FALSE(item.UpdatedAt);
    EXPECT_TRUE(item.IsActive);
  }
  // Definition is held indirectly, so it is dereferenced before the member is read. The first
  // response item must belong to the first request item.
  EXPECT_EQ((*assigned.Definition)["$id"], Platform::Json::Value("urn:test:a"));
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "2");
  EXPECT_THAT(HandlerLines(LogLevel::Information), testing::Contains("Schema created"));
}

// In contrast to creation, the answer here has an update time and no real creation time.
TEST_F(HandlersTest, UpdateSchemasLogsEveryIdAndShowsTheUpdateTime) {
  const auto created = CreateSchemas({SchemaItem("urn:test:a"), SchemaItem("urn:test:b")});
  std::vector<Schemas::Models::SchemaRequestDto> items;
  // The items reuse the ids from the creation and change only the active flag, so the update finds
  // its rows and has a visible effect.
  for (const auto& item : *created.Schemas) items.push_back({item.Id, *item.Definition, false});

  const auto response = Run(updateSchemas_.HandleAsync({std::move(items)}));

  ASSERT_EQ(response.Schemas->size(), 2u);
  for (const auto& item : *response.Schemas) {
    ASSERT_TRUE(item.UpdatedAt);
    EXPECT_GT(*item.UpdatedAt, Platform::DateTime::MinValue());
    // The update does not read the creation time back.
    EXPECT_EQ(item.CreatedAt, Platform::DateTime::MinValue());
    EXPECT_FALSE(item.IsActive);
  }
  // The text lists the "$id" of each document in the order of the request, joined by a comma and a
  // space, and not the UUIDs of the rows.
  EXPECT_THAT(HandlerLines(LogLevel::Information),
              testing::Contains("UpdateSchemas: urn:test:a, urn:test:b"));
}

// Building the text reads "$id" from each document and can itself fail. The log level therefore
// decides which part of the code meets the faulty item first, and the wording of the exception
// shows which one it was.
TEST_F(HandlersTest, TheUpdateLogTextIsBuiltOnlyWithInformationEnabled) {
  struct Case {
    LogLevel minimum;
    const char* failure;
  };
  // Enabled, the text fails on the document without "$id" before the service is called; disabled, the
  // item reaches the service, which fails on it in its own words.
  const std::vector<Case> cases{
      {LogLevel::Information, "Schemas[0].Definition has no member \"$id\"."},
      {LogLevel::Warning, nullptr},
  };
  for (const auto& testCase : cases) {
    // A handler and sink of its own for each case, since the fixture's logger has one fixed
    // minimum level. CaptureLogger fills the sink pointer, which is read after the call.
    std::shared_ptr<Tests::CaptureSink> sink;
    Schemas::Commands::UpdateSchemas::UpdateSchemasCommandHandler handler(
        schemaService_, Tests::CaptureLogger(sink, testCase.minimum));
    Schemas::Models::SchemaRequestDto item{Platform::Uuid::NewVersion7(), Platform::Json::Parse("{}"), true};
    try {
      Run(handler.HandleAsync({std::vector{item}}));
      ADD_FAILURE() << "an update without \"$id\" passed";
    } catch (const Platform::KeyNotFoundException& error) {
      if (testCase.failure != nullptr) {
        EXPECT_STREQ(error.what(), testCase.failure);
      } else {
        EXPECT_STRNE(error.what(), cases[0].failure);
      }
    }
    // Nothing is logged in either case: with Information enabled the text fails before it can be
    // written, and with Warning as the minimum the line is below the level.
    EXPECT_THAT(sink->Events(), testing::IsEmpty());
  }
}

// The request carries no list at all, which the mapping refuses. The line is still there because
// the handler writes it before mapping, so "Schema created" in the log is no proof of a stored
// schema. ElementsAre also rules out a second Information line.
TEST_F(HandlersTest, CreateSchemasLogsBeforeAFailingMapping) {
  EXPECT_THROW(Run(createSchemas_.HandleAsync({})), Platform::ArgumentNullException);
  EXPECT_THAT(HandlerLines(LogLevel::Information), ElementsAre("Schema created"));
}

TEST_F(HandlersTest, GetSchemasPagesFromTheFirstToTheLastSchema) {
  // A query without Meta shows the defaults: a limit of 10, direction next and a cursor with
  // nothing set. An empty store is a success with an empty list, not an error.
  Schemas::Queries::GetSchemas::GetSchemasQuery empty;
  const auto none = Run(getSchemas_.HandleAsync(empty));
  EXPECT_TRUE(none.Success);
  EXPECT_THAT(*none.Schemas, testing::IsEmpty());
  EXPECT_FALSE(none.Query);
  const auto& pagination = *none.Meta->Pagination;
  EXPECT_EQ(pagination.Limit, 10);
  EXPECT_EQ(pagination.Direction, PaginationDirection::next);
  EXPECT_EQ(*pagination.Cursor, (Brastoke::Shared::Models::Cursor<Platform::Uuid>{}));
  EXPECT_FALSE(none.Meta->OrderBies);

  const auto created =
      CreateSchemas({SchemaItem("urn:test:a"), SchemaItem("urn:test:b"), SchemaItem("urn:test:c")});
  Schemas::Queries::GetSchemas::GetSchemasQuery page;
  page.Meta = MetaRequest<Platform::Uuid>{};
  page.Meta->Pagination = PaginationRequest<Platform::Uuid>{};
  // Two out of three schemas, so the page is really cut and its last id differs from that of the
  // last schema stored.
  page.Meta->Pagination->Limit = 2;
  page.Meta->OrderBies = std::vector{Brastoke::Shared::Models::OrderBy{"id", {}}};
  page.Query = Brastoke::Shared::Models::Query{};
  const auto response = Run(getSchemas_.HandleAsync(page));

  ASSERT_EQ(response.Schemas->size(), 2u);
  EXPECT_EQ(response.Query, page.Query);
  const auto& cursor = *response.Meta->Pagination->Cursor;
  // The cursor is taken from the page itself: Previous is the id of its first item and Next that
  // of its last. Current stays empty, and the order and query of the request are handed back
  // unchanged.
  EXPECT_EQ(cursor.Previous, response.Schemas->front().Id);
  EXPECT_EQ(cursor.Next, response.Schemas->back().Id);
  EXPECT_FALSE(cursor.Current);
  EXPECT_EQ(response.Meta->Pagination->Limit, 2);
  EXPECT_EQ(response.Meta->OrderBies, page.Meta->OrderBies);
  EXPECT_FALSE(response.Schemas->front().UpdatedAt);
  EXPECT_THAT(HandlerLines(LogLevel::Information), testing::Contains("Get schema"));
}

// References are accepted and stored, but neither the create, the get nor the update answer shows
// them. A client can't learn from a response whether a definition has any.
TEST_F(HandlersTest, EntityDefinitionResponsesNeverShowReferences) {
  // The referenced definition comes first, since the parent's reference needs its assigned id.
  const auto child = CreateDefinitions({DefinitionItem("customers")}).EntityDefinitions->at(0);
  auto parentItem = DefinitionItem("orders");
  parentItem.EntityReferences = std::vector{Definitions::Models::EntityReferenceDto{child.Id, "$.customer"}};
  const auto created = CreateDefinitions({parentItem});

  const auto& parent = created.EntityDefinitions->at(0);
  EXPECT_EQ(parent.Id.Version(), 7);
  EXPECT_EQ(parent.Name, "orders");
  EXPECT_EQ(parent.SchemaId, *orderSchema_);
  EXPECT_EQ(parent.Keys, parentItem.Keys);
  EXPECT_EQ(parent.Filters, parentItem.Filters);
  EXPECT_FALSE(parent.EntityReferences);
  EXPECT_FALSE(parent.UpdatedAt);
  EXPECT_GT(parent.CreatedAt, Platform::DateTime::MinValue());
  // Proves that the reference missing from the answer above was written all the same.
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition_reference"), "1");
  EXPECT_THAT(HandlerLines(LogLevel::Information), testing::Contains("Entity definitions creation started."));

  Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery all;
  const auto got = Run(getDefinitions_.HandleAsync(all));
  ASSERT_EQ(got.EntityDefinitions->size(), 2u);
  EXPECT_TRUE(got.Success);
  // Reading leaves out the update time too, just as creating does, so it appears only in the
  // answer to an update.
  for (const auto& item : *got.EntityDefinitions) {
    EXPECT_FALSE(item.EntityReferences);
    EXPECT_FALSE(item.UpdatedAt);
  }
  EXPECT_EQ(got.Meta->Pagination->Limit, 10);
  EXPECT_EQ(got.Meta->Pagination->Cursor->Previous, got.EntityDefinitions->front().Id);
  EXPECT_EQ(got.Meta->Pagination->Cursor->Next, got.EntityDefinitions->back().Id);
  EXPECT_THAT(HandlerLines(LogLevel::Information), testing::Contains("Get Entity Definitions"));

  // Starts from the request item and not from the response, because the response has lost the
  // reference. Only the id and the active flag differ from what was created.
  auto changed = parentItem;
  changed.Id = parent.Id;
  changed.IsActive = false;
  const auto updated = Run(updateDefinitions_.HandleAsync({std::vector{changed}}));
  const auto& item = updated.EntityDefinitions->at(0);
  EXPECT_FALSE(item.IsActive);
  ASSERT_TRUE(item.UpdatedAt);
  EXPECT_GT(*item.UpdatedAt, Platform::DateTime::MinValue());
  // As with schemas, the update answer carries the minimum date as creation time, so a caller has
  // to read the definition again to see the real one.
  EXPECT_EQ(item.CreatedAt, Platform::DateTime::MinValue());
  EXPECT_FALSE(item.EntityReferences);
  EXPECT_THAT(HandlerLines(LogLevel::Information), testing::Contains("Update entity definitions"));
}

// With no items there is no first or last id to take, so both ends of the cursor stay empty while
// the default limit of 10 is still reported.
TEST_F(HandlersTest, GetEntityDefinitionsOfAnEmptyStoreAnswersAnEmptyPage) {
  const auto got = Run(getDefinitions_.HandleAsync({}));
  EXPECT_TRUE(got.Success);
  EXPECT_THAT(*got.EntityDefinitions, testing::IsEmpty());
  EXPECT_EQ(got.Meta->Pagination->Limit, 10);
  EXPECT_FALSE(got.Meta->Pagination->Cursor->Next);
  EXPECT_FALSE(got.Meta->Pagination->Cursor->Previous);
}

// The same field has three forms: absent after creating, the minimum date when reading an instance
// that was never updated, and a real time after updating.
TEST_F(HandlersTest, EntityInstancesShowTheirUpdateTimeByResponseKind) {
  CreateDefinitions({DefinitionItem("orders")});
  Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand create;
  create.Slug = "orders";
  create.Entities = std::vector{Entity("A-1"), Entity("A-2")};
  const auto created = Run(createInstances_.HandleAsync(std::move(create)));

  ASSERT_EQ(created.Entities->size(), 2u);
  for (const auto& item : *created.Entities) {
    EXPECT_EQ(item.Id.Version(), 7);
    EXPECT_EQ(item.Version.Version(), 7);
    EXPECT_GT(item.CreatedAt, Platform::DateTime::MinValue());
    EXPECT_FALSE(item.UpdatedAt);
  }
  // Both entities belong to one definition, so the answer keeps the order of the request and
  // position 1 is "A-2".
  EXPECT_EQ(*created.Entities->at(1).Payload, Platform::Json::Parse(R"({"code":"A-2"})"));
  // The captured text is the message template, with its placeholder still in braces, so the test
  // doesn't depend on the slug.
  EXPECT_THAT(HandlerLines(LogLevel::Debug),
              testing::Contains("Handling CreateMasterDataCommand for schema slug: {Slug}"));

  Instances::Queries::GetEntityInstances::GetEntityInstancesQuery query;
  query.Slug = "orders";
  const auto got = Run(getInstances_.HandleAsync(query));
  ASSERT_EQ(got.Entities->size(), 2u);
  EXPECT_EQ(got.Entities->at(0).UpdatedAt, Platform::DateTime::MinValue());
  // Without paging in the query, instances report a limit of 100, whereas schemas and definitions
  // report 10.
  EXPECT_EQ(got.Meta->Pagination->Limit, 100);
  EXPECT_EQ(got.Meta->Pagination->Cursor->Previous, got.Entities->front().Id);
  EXPECT_EQ(got.Meta->Pagination->Cursor->Next, got.Entities->back().Id);
  EXPECT_THAT(HandlerLines(LogLevel::Debug), testing::Contains("Get entity from schema slug: {slug}"));

  Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand update;
  update.Slug = "orders";
  const auto& first = created.Entities->at(0);
  // Both id and version are given, which makes this a replacement of the stored row. With the
  // version left out, the entity would get a new version instead.
  update.Entities =
      std::vector{Instances::Models::RequestEntityDto{first.Id, first.Version, Entity("A-9").Payload}};
  const auto updated = Run(updateInstances_.HandleAsync(std::move(update)));
  ASSERT_EQ(updated.Entities->size(), 1u);
  EXPECT_EQ(updated.Entities->at(0).Id, first.Id);
  // The assertion stops the test if the time is absent, since the next line dereferences it.
  ASSERT_TRUE(updated.Entities->at(0).UpdatedAt);
  EXPECT_GT(*updated.Entities->at(0).UpdatedAt, Platform::DateTime::MinValue());
  EXPECT_THAT(HandlerLines(LogLevel::Information),
              testing::Contains("Handling CreateMasterDataCommand for entity: {EntityName}"));
}

// The definition must exist, because an unknown slug is an error. A known slug without instances
// is a success with an empty list and an empty cursor.
TEST_F(HandlersTest, GetEntityInstancesOfADefinitionWithoutInstancesAnswersAnEmptyPage) {
  CreateDefinitions({DefinitionItem("orders")});
  Instances::Queries::GetEntityInstances::GetEntityInstancesQuery query;
  query.Slug = "orders";
  const auto got = Run(getInstances_.HandleAsync(query));
  EXPECT_TRUE(got.Success);
  EXPECT_THAT(*got.Entities, testing::IsEmpty());
  EXPECT_EQ(got.Meta->Pagination->Limit, 100);
  EXPECT_EQ(*got.Meta->Pagination->Cursor, (Brastoke::Shared::Models::Cursor<Platform::Uuid>{}));
}

}  // namespace

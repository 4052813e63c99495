/*
 * Wires the schema, definition and instance services onto the repositories and logger inherited
 * from RepositoryTest, with helpers that store test data through those services. Schemas and
 * definitions go in through schemaService_ and definitionService_, while instanceService_ is
 * handed the two caches, whose loaders query the same repositories. The loaders capture `this`, so
 * the fixture has to outlive a load that is still running.
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "application/services/entity_definition_service.hpp"
#include "application/services/entity_instance_service.hpp"
#include "application/services/schema_service.hpp"
#include "infrastructure/repository_fixture.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"

namespace Tests {

/// The three services over the real repositories, the caches loading through services of their own as
/// the host's loaders do.
class ServiceTest : public RepositoryTest {
 protected:
  using StoredSchemas = Brastoke::Domains::Repositories::StoredSchemas;
  using StoredDefinitions = Brastoke::Domains::Repositories::StoredEntityDefinitions;
  using Filter = Brastoke::Shared::Domains::Entities::Filter;
  using GetRequest = Brastoke::Shared::Domains::Entities::Get<Platform::Uuid>;

  /// The detail texts of the business error `call` fails with (code 1000), or a failure.
  template <typename Call>
  std::vector<std::string> BusinessMessages(Call call) {
    // `call` has to run its work to the end itself, for example through Run: an awaitable that is
    // merely created throws nothing here. An exception of another type is not caught and leaves
    // the helper.
    try {
      call();
    } catch (const Brastoke::Shared::Infrastructure::Exceptions::BusinessException& error) {
      EXPECT_EQ(error.Error().Code, 1000);
      std::vector<std::string> messages;
      for (const auto& detail : error.Error().Details) messages.push_back(detail.Message);
      return messages;
    }
    // This failure does not stop the test, so the caller goes on with an empty list and must not
    // index it unchecked.
    ADD_FAILURE() << "no business error";
    return {};
  }

  /// A stored schema made through the schema service from `document` (its "$id" included).
  std::shared_ptr<Schema> CreateSchema(const std::string& document) {
    auto schema = std::make_shared<Schema>();
    schema->IsActive = true;
    schema->Definition = Platform::Json::Parse(document);
    // The service gets the same pointer that is returned, so whatever it sets on the object is
    // visible to the caller.
    Run(schemaService_.CreateSchemasAsync({schema}));
    return schema;
  }

  /// A stored definition with its tables, made through the definition service.
  std::shared_ptr<const EntityDefinition> CreateDefinition(std::string name, const std::shared_ptr<Schema>& schema,
                                                           std::vector<EntityKey> keys = {},
                                                           std::vector<std::pair<Platform::Uuid, std::string>> references = {}) {
    auto definition = MakeDefinition(std::move(name), schema, std::move(keys));
    // The list is the function's own copy, so each path can be moved out of it. Only the id and
    // the path are filled in; the reference's definition pointer keeps its default.
    for (auto& [child, path] : references) {
      Brastoke::Domains::Entities::EntityReference reference;
      reference.EntityDefinitionId = child;
      reference.PropertyPath = std::move(path);
      definition->References.push_back(std::move(reference));
    }
    return Run(definitionService_.CreateEntityDefinitionsAsync({definition})).front();
  }

  // Declaration order matters from here on: each service or cache is built from members declared
  // above it, and destruction runs in reverse.
  Brastoke::Application::Services::SchemaService schemaService_{schemas_, logger_};
  Brastoke::Application::Services::EntityDefinitionService definitionService_{definitions_, schemaService_, logger_};
  Brastoke::Application::Cache::SchemaCache schemaCache_{
      [this](Filter filter) -> boost::asio::awaitable<StoredSchemas> {
        // The service is a local of the coroutine, so it stays alive in the frame until the
        // awaited read has finished.
        Brastoke::Application::Services::SchemaService service(schemas_, logger_);
        std::optional<GetRequest> request(std::in_place, std::move(filter));
        co_return co_await service.GetAsync(std::move(request), true);
      },
      std::chrono::seconds(60)};
  Brastoke::Application::Cache::EntityDefinitionCache definitionCache_{
      [this](Filter filter) -> boost::asio::awaitable<StoredDefinitions> {
        Brastoke::Application::Services::SchemaService schemas(schemas_, logger_);
        Brastoke::Application::Services::EntityDefinitionService service(definitions_, schemas, logger_);
        std::optional<GetRequest> request(std::in_place, std::move(filter));
        co_return co_await service.GetAsync(std::move(request));
      },
      std::chrono::seconds(60)};
  Brastoke::Application::Services::EntityInstanceService instanceService_{instances_, definitionCache_, schemaCache_,
                                                                          logger_};
};

}  // namespace Tests

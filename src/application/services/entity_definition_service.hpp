#pragma once

#include <string_view>
#include <vector>

#include "application/services/i_entity_definition_service.hpp"
#include "application/services/i_schema_service.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Application::Services {

class EntityDefinitionService : public IEntityDefinitionService {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Application.Services.EntityDefinitionService";

  EntityDefinitionService(Domains::Repositories::IEntityDefinitionRepository& entityDefinitionRepository,
                          ISchemaService& schemaService, Platform::Logging::Logger logger);

  boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> CreateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) override;
  boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request) override;
  boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> UpdateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) override;

  /// Key names and the last segment of each key path become SQL names: throws one BusinessException
  /// (code 1000) naming every key name that is not a plain name of letters, digits and '_' and every
  /// path whose last segment (without "[*]") holds another character.
  static void ValidateKeyNames(const Domains::Repositories::EntityDefinitions& definitions);

 private:
  struct ReadGraph;

  boost::asio::awaitable<std::vector<Domains::Entities::EntityDefinition*>> ReadAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, ReadGraph& graph);
  boost::asio::awaitable<void> ResolveAsync(Domains::Entities::EntityReference& reference, ReadGraph& graph);
  boost::asio::awaitable<void> BindStoredSchemasAsync(const Domains::Repositories::EntityDefinitions& definitions);
  boost::asio::awaitable<std::shared_ptr<const Domains::Entities::Schema>> StoredSchemaAsync(
      const Platform::Uuid& schemaId);

  Domains::Repositories::IEntityDefinitionRepository& entityDefinitionRepository_;
  ISchemaService& schemaService_;
  Platform::Logging::Logger logger_;
  std::vector<Shared::Domains::Entities::FieldType> fields_;
};

}  // namespace Brastoke::Application::Services

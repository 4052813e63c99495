#pragma once

#include <string>

#include "domains/repositories/i_entity_definition_repository.hpp"
#include "infrastructure/repositories/repository_context.hpp"
#include "platform/json/value.hpp"

namespace Brastoke::Infrastructure::Repositories {

class EntityDefinitionRepository : public Domains::Repositories::IEntityDefinitionRepository {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Infrastructure.Repositories.EntityDefinitionRepository";

  EntityDefinitionRepository(Shared::Infrastructure::Database::MasterDbContext& masterDbContext,
                             Shared::Infrastructure::Database::ReplicaDbContext& replicaDbContext,
                             Platform::Logging::Logger logger)
      : context_(masterDbContext, replicaDbContext, std::move(logger)) {}

  boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> CreateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) override;
  boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> UpdateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) override;
  boost::asio::awaitable<std::vector<Domains::Entities::EntityDefinition>> GetAsync(
      const Shared::Domains::Entities::Get<Platform::Uuid>& request) override;
  boost::asio::awaitable<void> CreateEntityTablesAsync(const Domains::Entities::EntityDefinition& definition) override;
  void CheckEntityTables(const Domains::Entities::EntityDefinition& definition) const override;

  /// The SQL type of a key column. Throws NotSupportedException for a type no column holds.
  static std::string GetDabaseType(Shared::Domains::Entities::PropertyType propertyType);

  /// The keys and filters as the `keys` and `filters` columns store them.
  static Platform::Json::Value KeysToJson(const std::vector<Domains::Entities::EntityKey>& keys);
  static Platform::Json::Value FiltersToJson(const std::vector<Domains::Entities::EntityFilter>& filters);
  static std::vector<Domains::Entities::EntityKey> KeysFromJson(const Platform::Json::Value& json);
  static std::vector<Domains::Entities::EntityFilter> FiltersFromJson(const Platform::Json::Value& json);

 private:
  RepositoryContext context_;
};

/// The table-name part of a definition's tables: its identifier as 32 lower-case hexadecimal digits.
std::string EntityTableSuffix(const Platform::Uuid& definitionId);

/// Key and column names enter statements unquoted: refuse anything but letters, digits and '_'.
const std::string& RequirePlainIdentifier(const std::string& name);

}  // namespace Brastoke::Infrastructure::Repositories

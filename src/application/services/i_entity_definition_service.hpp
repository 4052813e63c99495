#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>

#include "domains/repositories/i_entity_definition_repository.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Application::Services {

/// Entity definitions: created with their tables, updated, and read complete (schema and referenced
/// definitions resolved to any depth).
class IEntityDefinitionService {
 public:
  virtual ~IEntityDefinitionService() = default;

  /// Stores the definitions (a new id for those without one, each bound to its stored schema), then
  /// creates each one's tables; yields the definitions as stored. In a request a definition's `Schema`
  /// needs only its `Id`, a reference only its `EntityDefinitionId`.
  virtual boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> CreateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) = 0;
  /// The definitions the request selects (none: all), each with its full schema and its references'
  /// definitions resolved. Filter and sort fields: "id", "name", "slug".
  virtual boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request) = 0;
  /// Rewrites the stored definitions (not their references, nor their tables); yields them as stored.
  virtual boost::asio::awaitable<Domains::Repositories::StoredEntityDefinitions> UpdateEntityDefinitionsAsync(
      const Domains::Repositories::EntityDefinitions& definitions) = 0;
};

}  // namespace Brastoke::Application::Services

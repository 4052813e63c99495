#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "domains/entities/entity_definition.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Domains::Repositories {

/// Definitions being written: the caller's own objects.
using EntityDefinitions = std::vector<std::shared_ptr<Entities::EntityDefinition>>;
/// Definitions as the store gave them back, shared and immutable.
using StoredEntityDefinitions = std::vector<std::shared_ptr<const Entities::EntityDefinition>>;

class IEntityDefinitionRepository {
 public:
  virtual ~IEntityDefinitionRepository() = default;
  /// Stores the definitions and their references in one transaction; yields new definition objects
  /// with `CreatedAt` set and empty reference lists.
  virtual boost::asio::awaitable<StoredEntityDefinitions> CreateEntityDefinitionsAsync(
      const EntityDefinitions& definitions) = 0;
  /// Rewrites the stored definitions (not their references); a definition without a row is left out.
  virtual boost::asio::awaitable<StoredEntityDefinitions> UpdateEntityDefinitionsAsync(
      const EntityDefinitions& definitions) = 0;
  /// The definitions the bound request selects, with their references naming their children by id
  /// (none resolved) and schemas carrying only their id: values the caller completes.
  virtual boost::asio::awaitable<std::vector<Entities::EntityDefinition>> GetAsync(
      const Shared::Domains::Entities::Get<Platform::Uuid>& request) = 0;
  /// Creates the definition's entity and index tables with their key indexes, in one transaction. The
  /// definition's `Schema` must carry its document: the key column types come from it.
  virtual boost::asio::awaitable<void> CreateEntityTablesAsync(const Entities::EntityDefinition& definition) = 0;
  /// Throws, before anything is sent, what creating the definition's tables would meet because of the
  /// definition itself: the errors of its key types and paths, and BusinessException (code 1000) naming
  /// a key whose columns or index the server could not create. CreateEntityTablesAsync checks the same.
  virtual void CheckEntityTables(const Entities::EntityDefinition& definition) const = 0;
};

}  // namespace Brastoke::Domains::Repositories

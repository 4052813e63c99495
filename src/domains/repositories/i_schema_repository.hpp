#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "domains/entities/schema.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Domains::Repositories {

/// Schemas being written: the caller's own objects, completed in place.
using Schemas = std::vector<std::shared_ptr<Entities::Schema>>;
/// Schemas as the store gave them back, shared and immutable.
using StoredSchemas = std::vector<std::shared_ptr<const Entities::Schema>>;

class ISchemaRepository {
 public:
  virtual ~ISchemaRepository() = default;
  /// Stores the schemas in one transaction and sets their `CreatedAt`.
  virtual boost::asio::awaitable<void> CreateSchemasAsync(const Schemas& schemas) = 0;
  /// Rewrites the stored schemas in one transaction and sets `UpdatedAt` on those that exist.
  virtual boost::asio::awaitable<void> UpdateSchemasAsync(const Schemas& schemas) = 0;
  /// The schemas the bound request selects, from the main database or the replica.
  virtual boost::asio::awaitable<StoredSchemas> GetAsync(const Shared::Domains::Entities::Get<Platform::Uuid>& request,
                                                   bool useMainDatabase) = 0;
};

}  // namespace Brastoke::Domains::Repositories

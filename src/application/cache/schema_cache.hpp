#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "application/cache/read_through_cache.hpp"
#include "domains/entities/schema.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Application::Cache {

/// Schemas by id and by definition id (the canonical text of their "$id"), shared by every request of
/// the process. Schemas are kept by id until `expiration` after they were loaded; a definition id keeps
/// leading to its schema's id.
class SchemaCache : private ReadThroughCache<Domains::Entities::Schema> {
 public:
  static constexpr std::string_view kNotFound = "NotFound. schemas not found.";

  using ReadThroughCache::Loader;
  using ReadThroughCache::Object;

  /// Throws ArgumentNullException naming "loadFromSource" when the loader is empty.
  SchemaCache(Loader loadFromSource, std::chrono::steady_clock::duration expiration);

  /// The schema of each id, position for position. Throws BusinessException (code 1000, kNotFound)
  /// for an id that no stored schema has.
  boost::asio::awaitable<std::vector<Object>> GetByIdsAsync(std::vector<Platform::Uuid> ids);
  /// The schema of each definition id, position for position, as GetByIdsAsync. Each text is looked
  /// up in its canonical form; a text that is no absolute URI matches no schema.
  boost::asio::awaitable<std::vector<Object>> GetByDefinitionIdsAsync(std::vector<std::string> definitionIds);
};

}  // namespace Brastoke::Application::Cache

#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "application/cache/read_through_cache.hpp"
#include "domains/entities/entity_definition.hpp"

namespace Brastoke::Application::Cache {

/// Entity definitions by slug, shared by every request of the process. Definitions are kept by id
/// until `expiration` after they were loaded; a slug keeps leading to its definition's id.
class EntityDefinitionCache : private ReadThroughCache<Domains::Entities::EntityDefinition> {
 public:
  static constexpr std::string_view kNotFound = "NotFound. EntityDefinition not found.";

  using ReadThroughCache::Loader;
  using ReadThroughCache::Object;

  /// Throws ArgumentNullException naming "loadFromSource" when the loader is empty.
  EntityDefinitionCache(Loader loadFromSource, std::chrono::steady_clock::duration expiration);

  /// The definition of each slug, position for position. Throws BusinessException (code 1000,
  /// kNotFound) for a slug that no stored definition has.
  boost::asio::awaitable<std::vector<Object>> GetBySlugsAsync(std::vector<std::string> slugs);
};

}  // namespace Brastoke::Application::Cache

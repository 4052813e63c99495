#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "domains/repositories/i_entity_instance_repository.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Application::Services {

/// Entity instances: payloads validated against their definition's schema before they are written,
/// and read back with their references expanded.
class IEntityInstanceService {
 public:
  virtual ~IEntityInstanceService() = default;

  /// Writes the instances as new versions (a new id and version where they have none). In a request an
  /// instance's `EntityDefinition` needs only its `Slug`. Yields the stored instances, grouped by
  /// definition in the order their slugs first appear.
  virtual boost::asio::awaitable<Domains::Repositories::EntityInstances> CreateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) = 0;
  /// Replaces the payloads of the given versions; a group holding an instance without a version is
  /// written as new versions instead. Yields as create.
  virtual boost::asio::awaitable<Domains::Repositories::EntityInstances> UpdateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) = 0;
  /// The instances of the definition with `slug` that the request selects (none: the first page),
  /// references expanded. Filter and sort fields: the definition's filters, "id", "version".
  virtual boost::asio::awaitable<Domains::Repositories::EntityInstances> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, std::string slug) = 0;
};

}  // namespace Brastoke::Application::Services

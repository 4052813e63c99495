#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "domains/entities/entity_definition.hpp"
#include "domains/entities/entity_instance.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Domains::Repositories {

using EntityInstances = std::vector<std::shared_ptr<Entities::EntityInstance>>;

class IEntityInstanceRepository {
 public:
  virtual ~IEntityInstanceRepository() = default;
  /// Stores new versions of instances of one definition (that of the first instance, with its keys
  /// and schema document) as the latest ones; yields them with `CreatedAt` set.
  virtual boost::asio::awaitable<EntityInstances> CreateEntityInstancesAsync(const EntityInstances& instances) = 0;
  /// Replaces payload and key values of the given stored versions; a version without a row is left out.
  virtual boost::asio::awaitable<EntityInstances> UpdateEntityInstancesAsync(const EntityInstances& instances) = 0;
  /// Every stored version of the definition's instances that the bound request selects.
  virtual boost::asio::awaitable<EntityInstances> GetAsync(
      const Shared::Domains::Entities::Get<Platform::Uuid>& request,
      const std::shared_ptr<const Entities::EntityDefinition>& definition, bool useMainDatabase) = 0;
};

}  // namespace Brastoke::Domains::Repositories

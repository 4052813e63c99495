#pragma once

#include <optional>

#include "platform/datetime/date_time.hpp"
#include "shared/domains/entities/i_entity.hpp"

namespace Brastoke::Shared::Domains::Entities {

/// A stored row: its insertion time and, once updated, its update time (both UTC, set by the database).
class Entity : public IEntity {
 public:
  Platform::DateTime CreatedAt;
  std::optional<Platform::DateTime> UpdatedAt;

 protected:
  Entity() = default;
};

template <typename T>
class EntityWithID : public Entity {
 public:
  T Id{};

 protected:
  EntityWithID() = default;
};

}  // namespace Brastoke::Shared::Domains::Entities

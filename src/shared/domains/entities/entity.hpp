#pragma once

#include <optional>

#include "platform/datetime/date_time.hpp"

namespace Brastoke::Shared::Domains::Entities {

/// Marker of the objects that the command batch's collection readers produce.
class IEntity {
 public:
  virtual ~IEntity() = default;
};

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

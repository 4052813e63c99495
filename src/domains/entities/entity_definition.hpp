#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "domains/entities/entity_key.hpp"
#include "domains/entities/schema.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/entity.hpp"

namespace Brastoke::Domains::Entities {

class EntityDefinition;

/// The schema a definition is bound to. A cached definition is shared by every request, and the
/// instance service replaces its schema while other requests read it: the pointer is read and replaced
/// under a mutex held for that copy alone, so a reader holds either the old schema or the new one,
/// never a torn pointer. The schema itself is immutable.
class SchemaSlot {
 public:
  SchemaSlot() = default;
  template <typename S>
    requires std::convertible_to<std::shared_ptr<S>, std::shared_ptr<const Entities::Schema>>
  SchemaSlot(std::shared_ptr<S> schema) : schema_(std::move(schema)) {}
  SchemaSlot(const SchemaSlot& other) : schema_(other.Load()) {}
  SchemaSlot& operator=(const SchemaSlot& other) {
    Store(other.Load());
    return *this;
  }

  std::shared_ptr<const Entities::Schema> Load() const {
    std::lock_guard lock(mutex_);
    return schema_;
  }
  void Store(std::shared_ptr<const Entities::Schema> schema) {
    std::lock_guard lock(mutex_);
    schema_.swap(schema);  // the old schema is released after the lock, by `schema`
  }
  /// The current schema, kept alive until the end of the full expression: `definition.Schema->Id`.
  std::shared_ptr<const Entities::Schema> operator->() const { return Load(); }
  explicit operator bool() const { return Load() != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Entities::Schema> schema_;
};

/// A reference from the definition whose References hold it to a child definition, at a payload path.
/// It names the child by id; `EntityDefinition` views the resolved child where a read resolved it
/// (owned by whatever owns the read's result, so references never own each other and a cycle of
/// definitions cannot keep itself alive).
class EntityReference : public Shared::Domains::Entities::Entity {
 public:
  Platform::Uuid EntityDefinitionId;
  const Entities::EntityDefinition* EntityDefinition = nullptr;
  std::string PropertyPath;
};

/// An entity definition bound to a schema. Definitions read from the store are shared as
/// `shared_ptr<const EntityDefinition>`; only the schema slot may change on a shared definition.
class EntityDefinition : public Shared::Domains::Entities::EntityWithID<Platform::Uuid> {
 public:
  std::string Name;
  std::string Slug;
  mutable SchemaSlot Schema;
  std::vector<EntityKey> Keys;
  std::vector<EntityFilter> Filters;
  std::vector<EntityReference> References;
  bool IsActive = false;
};

}  // namespace Brastoke::Domains::Entities

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "domains/entities/entity_key.hpp"
#include "domains/entities/schema.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/entity.hpp"

namespace Brastoke::Domains::Entities {

class EntityReference;

/// An entity definition bound to a schema. Definitions and schemas are shared objects (a cached
/// definition is seen by every request), hence held through shared pointers.
class EntityDefinition : public Shared::Domains::Entities::EntityWithID<Platform::Uuid> {
 public:
  std::string Name;
  std::string Slug;
  std::shared_ptr<Entities::Schema> Schema;
  std::vector<EntityKey> Keys;
  std::vector<EntityFilter> Filters;
  std::vector<EntityReference> References;
  bool IsActive = false;
};

/// A reference from the definition whose References hold it to a child definition, at a payload path.
class EntityReference : public Shared::Domains::Entities::Entity {
 public:
  std::shared_ptr<Entities::EntityDefinition> EntityDefinition;
  std::string PropertyPath;
};

}  // namespace Brastoke::Domains::Entities

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/entity.hpp"
#include "shared/domains/entities/property_type.hpp"

namespace Brastoke::Domains::Entities {

class EntityKey;

/// A stored JSON Schema document.
class Schema : public Shared::Domains::Entities::EntityWithID<Platform::Uuid> {
 public:
  /// The schema node that describes `path` ("$.lines[*].sku"): array nodes are stepped through by
  /// their "items" without using a segment, object nodes by "properties". Throws KeyNotFoundException
  /// for a missing member and InvalidOperationException for a node of the wrong kind.
  static const Platform::Json::Value& GetPropertyByPath(const Platform::Json::Value& node,
                                                        std::string_view path);

  /// The value type that `Definition` declares for path `index` of `key`. Throws as GetPropertyByPath,
  /// ArgumentOutOfRangeException for an index outside the key's paths, and InvalidOperationException
  /// for a type that no key column can hold.
  Shared::Domains::Entities::PropertyType GetPropertyType(const EntityKey& key, std::size_t index) const;

  std::string DefinitionId;
  /// The document's version; none when its "version" is null (the store then refuses the schema).
  std::optional<std::string> DefinitionVersion;
  bool IsActive = false;
  Platform::Json::Value Definition;
};

}  // namespace Brastoke::Domains::Entities

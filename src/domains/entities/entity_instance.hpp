#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domains/entities/entity_definition.hpp"
#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/entity.hpp"

namespace Brastoke::Domains::Entities {

/// A key value taken from a payload: none (a number beyond the range of a double), a number, a text
/// or a boolean.
using KeyValue = std::variant<std::monostate, double, std::string, bool>;

/// One version of an entity; `Id` is shared by all versions of the entity.
class EntityInstance : public Shared::Domains::Entities::EntityWithID<Platform::Uuid> {
 public:
  /// The values at `path` ("$.a.b", "$.lines[*].sku") in document order: a "[*]" segment steps into
  /// each item of an array, and an array at the end of the path is spread. Throws KeyNotFoundException
  /// for a missing member, InvalidOperationException for a node of the wrong kind or a value that is
  /// no key value.
  static std::vector<KeyValue> GetEntityValues(const Platform::Json::Value& element, std::string_view path);
  static void GetEntityValues(const Platform::Json::Value& element, std::string_view path,
                              std::vector<KeyValue>& values);

  /// A number, text or boolean as a key value. Throws InvalidOperationException for any other kind.
  static KeyValue GetElementValue(const Platform::Json::Value& element);

  /// The definition the instance belongs to: a shared, published definition.
  std::shared_ptr<const Entities::EntityDefinition> EntityDefinition;
  Platform::Uuid Version;
  Platform::Json::Value Payload;
};

}  // namespace Brastoke::Domains::Entities

#pragma once

namespace Brastoke::Shared::Domains::Entities {

/// Marker of the domain entities; the element type of the collections a command batch reads.
class IEntity {
 public:
  virtual ~IEntity() = default;
};

}  // namespace Brastoke::Shared::Domains::Entities

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "application/entity_instance/models/request_entity_dto.hpp"
#include "domains/entities/entity_instance.hpp"
#include "domains/repositories/i_entity_instance_repository.hpp"

namespace Brastoke::Application::EntityInstance::Models {

using Domains::Repositories::EntityInstances;

/// What a response item shows as `UpdatedAt`.
enum class UpdatedAtShown {
  Absent,
  /// The instance's update time, absent when it has none.
  Copied,
  /// The instance's update time, the smallest date-time when it has none.
  AlwaysSet,
};

/// New instances from the items, in order: `Id` and `Version` (the empty UUID for an absent one, which
/// asks the service for a new one), `Payload` (moved out of the item), and a definition of their own
/// holding only `slug`. Throws ArgumentNullException naming "Entities" when the list is absent.
EntityInstances ToEntityInstances(const std::string& slug,
                                  std::optional<std::vector<RequestEntityDto>>& items);

std::vector<ResponseEntityDto> ToResponseDtos(const EntityInstances& instances, UpdatedAtShown updatedAt);

}  // namespace Brastoke::Application::EntityInstance::Models

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "application/entity_instance/models/entity_instance_mapping.hpp"
#include "application/entity_instance/models/request_entity_dto.hpp"

namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances {

struct CreateEntityInstancesCommand {
  /// The route's slug; not part of the JSON form.
  std::string Slug;
  /// Empty, not absent, when a body leaves it out.
  std::optional<std::vector<Models::RequestEntityDto>> Entities = std::vector<Models::RequestEntityDto>{};

  /// New instances of the slug's definition from the items, whose payloads move into them. Throws
  /// ArgumentNullException when `Entities` is absent.
  Models::EntityInstances ToEntityDestination() &&;

  bool operator==(const CreateEntityInstancesCommand&) const = default;
};

struct CreateEntityInstancesResponse {
  std::optional<std::vector<Models::ResponseEntityDto>> Entities;

  /// One item per instance, in order, with `UpdatedAt` absent.
  static CreateEntityInstancesResponse ToEntityDestination(const Models::EntityInstances& instances);

  bool operator==(const CreateEntityInstancesResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances

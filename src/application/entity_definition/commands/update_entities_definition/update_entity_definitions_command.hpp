#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"
#include "application/entity_definition/models/entity_definition_mapping.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

struct UpdateEntityDefinitionsCommand {
  std::optional<std::vector<Models::EntityDefinitionRequest>> EntityDefinitions;

  /// New definitions from the items, without references (an item's references are dropped). Throws
  /// ArgumentNullException naming an absent member that a definition needs.
  Models::EntityDefinitions ToEntityDestination() &&;

  bool operator==(const UpdateEntityDefinitionsCommand&) const = default;
};

struct UpdateEntityDefinitionsResponse {
  std::optional<std::vector<Models::EntityDefinitionResponse>> EntityDefinitions;

  /// One item per definition, in order, without references and with `UpdatedAt` copied.
  static UpdateEntityDefinitionsResponse ToEntityDestination(
      const Models::StoredEntityDefinitions& definitions);

  bool operator==(const UpdateEntityDefinitionsResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

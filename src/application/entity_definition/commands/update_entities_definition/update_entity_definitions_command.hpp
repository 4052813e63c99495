#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

struct UpdateEntityDefinitionsCommand {
  std::optional<std::vector<Models::EntityDefinitionRequest>> EntityDefinitions;

  bool operator==(const UpdateEntityDefinitionsCommand&) const = default;
};

struct UpdateEntityDefinitionsResponse {
  std::optional<std::vector<Models::EntityDefinitionResponse>> EntityDefinitions;

  bool operator==(const UpdateEntityDefinitionsResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

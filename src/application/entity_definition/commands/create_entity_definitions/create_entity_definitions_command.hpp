#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

struct CreateEntityDefinitionsCommand {
  std::optional<std::vector<Models::EntityDefinitionRequest>> EntityDefinitions;

  bool operator==(const CreateEntityDefinitionsCommand&) const = default;
};

struct CreateEntityDefinitionsResponse {
  std::optional<std::vector<Models::EntityDefinitionResponse>> EntityDefinitions;

  bool operator==(const CreateEntityDefinitionsResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

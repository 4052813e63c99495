#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"
#include "application/entity_definition/models/entity_definition_mapping.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

struct CreateEntityDefinitionsCommand {
  std::optional<std::vector<Models::EntityDefinitionRequest>> EntityDefinitions;

  /// New definitions from the items, with their references. Throws ArgumentNullException naming an absent
  /// member that a definition needs.
  Models::EntityDefinitions ToEntityDestination() &&;

  bool operator==(const CreateEntityDefinitionsCommand&) const = default;
};

struct CreateEntityDefinitionsResponse {
  std::optional<std::vector<Models::EntityDefinitionResponse>> EntityDefinitions;

  /// One item per definition, in order, without references and with `UpdatedAt` absent.
  static CreateEntityDefinitionsResponse ToEntityDestination(
      const Models::StoredEntityDefinitions& definitions);

  bool operator==(const CreateEntityDefinitionsResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

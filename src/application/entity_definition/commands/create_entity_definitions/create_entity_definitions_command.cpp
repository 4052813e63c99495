/*
 * Converts between the create command's data and the definition models, leaving the mapping of the
 * items to the Models functions in both directions.
 */
#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

Models::EntityDefinitions CreateEntityDefinitionsCommand::ToEntityDestination() && {
  // The optional is passed on unchecked, so an absent list is left to ToEntityDefinitions.
  return Models::ToEntityDefinitions(EntityDefinitions, true);
}

CreateEntityDefinitionsResponse CreateEntityDefinitionsResponse::ToEntityDestination(
    const Models::StoredEntityDefinitions& definitions) {
  return CreateEntityDefinitionsResponse{Models::ToResponses(definitions, false)};
}

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

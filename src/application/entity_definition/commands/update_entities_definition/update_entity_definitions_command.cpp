/*
 * Both conversions delegate to the shared model mapping and fix its flags for an update: no
 * references going in, the update time coming out.
 */
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

Models::EntityDefinitions UpdateEntityDefinitionsCommand::ToEntityDestination() && {
  // Moves names, slugs and path lists out of the command's items, which is why the method is
  // callable only on an rvalue.
  return Models::ToEntityDefinitions(EntityDefinitions, false);
}

UpdateEntityDefinitionsResponse UpdateEntityDefinitionsResponse::ToEntityDestination(
    const Models::StoredEntityDefinitions& definitions) {
  return UpdateEntityDefinitionsResponse{Models::ToResponses(definitions, true)};
}

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

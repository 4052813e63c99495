/*
 * Binds the update command and its response to the shared instance mapping, with the update time
 * copied into each response item.
 */
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"

namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances {

Models::EntityInstances UpdateEntityInstancesCommand::ToEntityDestination() && {
  return Models::ToEntityInstances(Slug, Entities);
}

UpdateEntityInstancesResponse UpdateEntityInstancesResponse::ToEntityDestination(
    const Models::EntityInstances& instances) {
  // `Copied` leaves UpdatedAt absent for an instance that has no update time, instead of
  // substituting a value.
  return UpdateEntityInstancesResponse{Models::ToResponseDtos(instances, Models::UpdatedAtShown::Copied)};
}

}  // namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances

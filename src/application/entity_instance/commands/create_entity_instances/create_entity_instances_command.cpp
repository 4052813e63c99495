/*
 * Binds the create command and its response to the shared instance mapping, choosing a response
 * without update times.
 */
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"

namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances {

Models::EntityInstances CreateEntityInstancesCommand::ToEntityDestination() && {
  // The slug is copied into every instance, whereas payloads are moved out of `Entities`, so the
  // command is spent afterwards.
  return Models::ToEntityInstances(Slug, Entities);
}

CreateEntityInstancesResponse CreateEntityInstancesResponse::ToEntityDestination(
    const Models::EntityInstances& instances) {
  return CreateEntityInstancesResponse{Models::ToResponseDtos(instances, Models::UpdatedAtShown::Absent)};
}

}  // namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances

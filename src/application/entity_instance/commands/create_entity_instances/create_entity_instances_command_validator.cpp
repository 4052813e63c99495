/*
 * Registers the create command's rules once, at construction: one on the list as a whole, one on
 * the payload of each item. The conditions themselves live in shared helpers.
 */
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_validator.hpp"

#include "application/master_data/fluent_validation_extensions.hpp"

namespace Brastoke::Application::MasterDatas::Commands::CreateEntityInstances {

using EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
using EntityInstance::Models::RequestEntityDto;

CreateEntityInstancesCommandValidator::CreateEntityInstancesCommandValidator() {
  MasterData::ValidateEntities(RuleFor("Entities", &CreateEntityInstancesCommand::Entities));
  // The lambda declares rules relative to a single item, hence the member pointer into
  // RequestEntityDto and not into the command.
  RuleForEach("Entities", &CreateEntityInstancesCommand::Entities).ChildRules([](auto& entity) {
    MasterData::ValidatePayload(entity.RuleFor("Payload", &RequestEntityDto::Payload));
  });
}

}  // namespace Brastoke::Application::MasterDatas::Commands::CreateEntityInstances

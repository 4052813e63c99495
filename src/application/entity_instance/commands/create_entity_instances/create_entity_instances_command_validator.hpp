#pragma once

#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::MasterDatas::Commands::CreateEntityInstances {

/// The command holds at least one entity, and every entity a payload.
class CreateEntityInstancesCommandValidator final
    : public Platform::Validation::AbstractValidator<
          EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand> {
 public:
  CreateEntityInstancesCommandValidator();
};

}  // namespace Brastoke::Application::MasterDatas::Commands::CreateEntityInstances

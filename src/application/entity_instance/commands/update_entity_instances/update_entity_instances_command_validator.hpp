#pragma once

#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances {

/// Declares no rules: every command passes, also one whose entities are null.
class UpdateEntityInstancesCommandValidator final
    : public Platform::Validation::AbstractValidator<UpdateEntityInstancesCommand> {
 public:
  UpdateEntityInstancesCommandValidator() = default;
};

}  // namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances

/*
 * Gives the create command a validator type whose constructor is defaulted and registers nothing.
 * A rule added later would go into a constructor body, through the rule methods of the abstract
 * base.
 */
#pragma once

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

/// Declares no rules: every request passes.
class CreateEntityDefinitionsCommandValidator final
    : public Platform::Validation::AbstractValidator<CreateEntityDefinitionsCommand> {
 public:
  CreateEntityDefinitionsCommandValidator() = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

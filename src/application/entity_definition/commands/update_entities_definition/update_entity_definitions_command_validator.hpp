/*
 * Supplies the update command's validator, which registers no rule of its own. An absent list,
 * name or slug therefore gets past it and makes ToEntityDestination throw inside the handler.
 */
#pragma once

#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

/// Declares no rules: every request passes.
class UpdateEntityDefinitionsCommandValidator final
    : public Platform::Validation::AbstractValidator<UpdateEntityDefinitionsCommand> {
 public:
  UpdateEntityDefinitionsCommandValidator() = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

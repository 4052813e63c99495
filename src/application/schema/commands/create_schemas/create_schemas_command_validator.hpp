/*
 * Gives the create command a validator that checks nothing, so an absent `Schemas` list passes
 * here and is refused only when the command is converted.
 */
#pragma once

#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

/// Declares no rules: every command passes.
class CreateSchemasCommandValidator final
    : public Platform::Validation::AbstractValidator<CreateSchemasCommand> {
 public:
  CreateSchemasCommandValidator() = default;
};

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

/*
 * Gives the update command its validator through the schema commands' shared base, where a rule
 * would apply to each validator derived from it.
 */
#pragma once

#include "application/schema/commands/base_schemas_validator.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

/// Declares no rules: every command passes.
class UpdateSchemasCommandValidator final : public BaseSchemasValidator<UpdateSchemasCommand> {
 public:
  // Public, because the base's own constructor is protected.
  UpdateSchemasCommandValidator() = default;
};

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

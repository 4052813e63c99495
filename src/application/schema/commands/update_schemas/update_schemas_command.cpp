/*
 * Passes both conversions of an update to the same mapping that creation uses.
 */
#include "application/schema/commands/update_schemas/update_schemas_command.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

Models::Schemas UpdateSchemasCommand::ToEntityDestination() && {
  return Models::ToSchemas(Schemas);
}

UpdateSchemasResponse UpdateSchemasResponse::ToEntityDestination(const Models::Schemas& schemas) {
  // `true` copies `UpdatedAt` into each item, which the create response leaves absent.
  return UpdateSchemasResponse{Models::ToResponseDtos(schemas, true)};
}

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

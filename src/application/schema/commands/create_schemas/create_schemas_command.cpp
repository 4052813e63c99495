/*
 * Passes both conversions of a create to the shared schema mapping.
 */
#include "application/schema/commands/create_schemas/create_schemas_command.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

// Callable only on a command being given up, as its definitions are left moved-from.
Models::Schemas CreateSchemasCommand::ToEntityDestination() && {
  return Models::ToSchemas(Schemas);
}

CreateSchemasResponse CreateSchemasResponse::ToEntityDestination(const Models::Schemas& schemas) {
  return CreateSchemasResponse{Models::ToResponseDtos(schemas, false)};
}

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

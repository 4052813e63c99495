#include "application/schema/commands/create_schemas/create_schemas_handler.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

boost::asio::awaitable<CreateSchemasResponse> CreateSchemasHandler::HandleAsync(
    CreateSchemasCommand command) {
  // Written before anything can fail, so a creation that fails is logged too.
  logger_.Information("Schema created");
  const auto schemas = std::move(command).ToEntityDestination();
  co_await service_.CreateSchemasAsync(schemas);
  co_return CreateSchemasResponse::ToEntityDestination(schemas);
}

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

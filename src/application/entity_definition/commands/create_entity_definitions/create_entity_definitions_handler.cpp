/*
 * Runs the create command as a coroutine: the command becomes definitions, the service is awaited
 * with them, and what it returns becomes the response.
 */
#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

boost::asio::awaitable<CreateEntityDefinitionsResponse> CreateEntityDefinitionsHandler::HandleAsync(
    CreateEntityDefinitionsCommand command) {
  logger_.Information("Entity definitions creation started.");
  // The command is given up as an rvalue here, so nothing below may read it.
  const auto definitions = std::move(command).ToEntityDestination();
  const auto stored = co_await service_.CreateEntityDefinitionsAsync(definitions);
  co_return CreateEntityDefinitionsResponse::ToEntityDestination(stored);
}

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

/*
 * Runs the update command as a coroutine: the request items become definitions, the service is
 * awaited with them, and its result, not the request, is mapped to the response.
 */
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

boost::asio::awaitable<UpdateEntityDefinitionsResponse> UpdateEntityDefinitionsHandler::HandleAsync(
    UpdateEntityDefinitionsCommand command) {
  logger_.Information("Update entity definitions");
  // Throws for an absent required member before the service is called.
  const auto definitions = std::move(command).ToEntityDestination();
  const auto stored = co_await service_.UpdateEntityDefinitionsAsync(definitions);
  co_return UpdateEntityDefinitionsResponse::ToEntityDestination(stored);
}

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

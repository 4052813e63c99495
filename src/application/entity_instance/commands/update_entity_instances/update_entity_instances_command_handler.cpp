/*
 * Runs the update command as a coroutine: items become instances tagged with the slug, the service
 * is awaited, and its result is mapped to the response.
 */
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command_handler.hpp"

namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances {

boost::asio::awaitable<UpdateEntityInstancesResponse> UpdateEntityInstancesCommandHandler::HandleAsync(
    UpdateEntityInstancesCommand command) {
  logger_.Information("Handling CreateMasterDataCommand for entity: {EntityName}", command.Slug);
  // Throws when the entity list is absent, which the command's validator lets through.
  const auto instances = std::move(command).ToEntityDestination();
  const auto stored = co_await service_.UpdateEntityInstancesAsync(instances);
  co_return UpdateEntityInstancesResponse::ToEntityDestination(stored);
}

}  // namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances

/*
 * Runs the create command for instances of one slug: items are mapped to instances, the service is
 * awaited, and its returned instances form the response.
 */
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_handler.hpp"

namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances {

boost::asio::awaitable<CreateEntityInstancesResponse> CreateEntityInstancesCommandHandler::HandleAsync(
    CreateEntityInstancesCommand command) {
  // Reads the slug before the command is handed over as an rvalue below.
  logger_.Debug("Handling CreateMasterDataCommand for schema slug: {Slug}", command.Slug);
  const auto instances = std::move(command).ToEntityDestination();
  const auto stored = co_await service_.CreateEntityInstancesAsync(instances);
  co_return CreateEntityInstancesResponse::ToEntityDestination(stored);
}

}  // namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances

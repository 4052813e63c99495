#pragma once

#include <string_view>

#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances {

class CreateEntityInstancesCommandHandler final
    : public Shared::Infrastructure::Handlers::ICommandHandler<CreateEntityInstancesCommand,
                                                               CreateEntityInstancesResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityInstance.Commands.CreateEntityInstances."
      "CreateEntityInstancesCommandHandler";

  CreateEntityInstancesCommandHandler(Services::IEntityInstanceService& entityInstanceService,
                                      Platform::Logging::Logger logger)
      : entityInstanceService_(entityInstanceService), logger_(std::move(logger)) {}

  boost::asio::awaitable<CreateEntityInstancesResponse> HandleAsync(
      CreateEntityInstancesCommand command) override;

 private:
  Services::IEntityInstanceService& entityInstanceService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances

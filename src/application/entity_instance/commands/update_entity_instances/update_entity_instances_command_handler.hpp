/*
 * Declares the handler that links the update command and its response type to the entity instance
 * service. It inherits its constructors from ServiceHandler and uses that base's service and
 * logger, adding no state of its own.
 */
#pragma once

#include <string_view>

#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances {

class UpdateEntityInstancesCommandHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::ICommandHandler<UpdateEntityInstancesCommand,
                                                                              UpdateEntityInstancesResponse>,
                            Services::IEntityInstanceService> {
 public:
  // Fixed text independent of the class's real name, joined from two literals into a single view
  // with static lifetime.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityInstance.Commands.UpdateEntityInstances."
      "UpdateEntityInstancesCommandHandler";

  using ServiceHandler::ServiceHandler;

  // Taking the command by value keeps it alive in the coroutine frame, so the caller need not hold
  // it while awaiting.
  boost::asio::awaitable<UpdateEntityInstancesResponse> HandleAsync(
      UpdateEntityInstancesCommand command) override;
};

}  // namespace Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances

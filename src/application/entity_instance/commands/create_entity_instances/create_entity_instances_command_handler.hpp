/*
 * Declares the handler that links the create command and its response type to the entity instance
 * service. The using declaration inherits the ServiceHandler constructors, and the same base
 * provides the service and logger the coroutine uses.
 */
#pragma once

#include <string_view>

#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances {

class CreateEntityInstancesCommandHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::ICommandHandler<CreateEntityInstancesCommand,
                                                                              CreateEntityInstancesResponse>,
                            Services::IEntityInstanceService> {
 public:
  // The two literals are joined at compile time into one name, with no separator added beyond the
  // dot ending the first.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityInstance.Commands.CreateEntityInstances."
      "CreateEntityInstancesCommandHandler";

  using ServiceHandler::ServiceHandler;

  // The command is a by-value parameter, so its payloads remain valid in the coroutine frame until
  // they are moved out.
  boost::asio::awaitable<CreateEntityInstancesResponse> HandleAsync(
      CreateEntityInstancesCommand command) override;
};

}  // namespace Brastoke::Application::EntityInstance::Commands::CreateEntityInstances

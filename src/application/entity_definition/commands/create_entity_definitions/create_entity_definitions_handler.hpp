/*
 * Declares the handler that ties the create command and its response type to the entity definition
 * service. The ServiceHandler base supplies the inherited constructors as well as the `service_`
 * and `logger_` members that HandleAsync works with.
 */
#pragma once

#include <string_view>

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_definition_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

class CreateEntityDefinitionsHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::ICommandHandler<
                                CreateEntityDefinitionsCommand, CreateEntityDefinitionsResponse>,
                            Services::IEntityDefinitionService> {
 public:
  // Spelled out as text, so renaming the class or its namespace does not change it.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityDefinition.Commands.CreateEntityDefinitions.CreateEntityDefinitionsHandler";

  using ServiceHandler::ServiceHandler;

  // Takes the command by value, so the coroutine frame owns it across suspensions.
  boost::asio::awaitable<CreateEntityDefinitionsResponse> HandleAsync(
      CreateEntityDefinitionsCommand command) override;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

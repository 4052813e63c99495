/*
 * Declares the handler that connects the update command and its response type with the entity
 * definition service. Construction is inherited from ServiceHandler, which also holds the
 * `service_` and `logger_` used by the coroutine.
 */
#pragma once

#include <string_view>

#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_definition_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition {

class UpdateEntityDefinitionsHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::ICommandHandler<
                                UpdateEntityDefinitionsCommand, UpdateEntityDefinitionsResponse>,
                            Services::IEntityDefinitionService> {
 public:
  // Two adjacent literals that the compiler joins; the dot ending the first one separates
  // namespace and class name.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityDefinition.Commands.UpdateEntitiesDefinition."
      "UpdateEntityDefinitionsHandler";

  using ServiceHandler::ServiceHandler;

  // The by-value parameter lives in the coroutine frame, so a caller's temporary may end before
  // the first resume.
  boost::asio::awaitable<UpdateEntityDefinitionsResponse> HandleAsync(
      UpdateEntityDefinitionsCommand command) override;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::UpdateEntitiesDefinition

#pragma once

#include <string_view>

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "application/services/i_entity_definition_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions {

class CreateEntityDefinitionsHandler final
    : public Shared::Infrastructure::Handlers::ICommandHandler<CreateEntityDefinitionsCommand,
                                                               CreateEntityDefinitionsResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityDefinition.Commands.CreateEntityDefinitions.CreateEntityDefinitionsHandler";

  CreateEntityDefinitionsHandler(Services::IEntityDefinitionService& entityDefinitionService,
                                 Platform::Logging::Logger logger)
      : entityDefinitionService_(entityDefinitionService), logger_(std::move(logger)) {}

  boost::asio::awaitable<CreateEntityDefinitionsResponse> HandleAsync(
      CreateEntityDefinitionsCommand command) override;

 private:
  Services::IEntityDefinitionService& entityDefinitionService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::EntityDefinition::Commands::CreateEntityDefinitions

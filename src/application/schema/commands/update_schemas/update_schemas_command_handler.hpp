#pragma once

#include <string_view>

#include "application/schema/commands/update_schemas/update_schemas_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_schema_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

class UpdateSchemasCommandHandler final
    : public ServiceHandler<
          Shared::Infrastructure::Handlers::ICommandHandler<UpdateSchemasCommand, UpdateSchemasResponse>,
          Services::ISchemaService> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Commands.UpdateSchemas.UpdateSchemasCommandHandler";

  using ServiceHandler::ServiceHandler;

  /// With Information enabled, an item whose definition is not an object with "$id" fails before the
  /// service is called.
  boost::asio::awaitable<UpdateSchemasResponse> HandleAsync(UpdateSchemasCommand command) override;
};

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

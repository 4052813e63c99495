#pragma once

#include <string_view>

#include "application/schema/commands/update_schemas/update_schemas_command.hpp"
#include "application/services/i_schema_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

class UpdateSchemasCommandHandler final
    : public Shared::Infrastructure::Handlers::ICommandHandler<UpdateSchemasCommand, UpdateSchemasResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Commands.UpdateSchemas.UpdateSchemasCommandHandler";

  UpdateSchemasCommandHandler(Services::ISchemaService& schemaService, Platform::Logging::Logger logger)
      : schemaService_(schemaService), logger_(std::move(logger)) {}

  /// With Information enabled, an item whose definition is not an object with "$id" fails before the
  /// service is called.
  boost::asio::awaitable<UpdateSchemasResponse> HandleAsync(UpdateSchemasCommand command) override;

 private:
  Services::ISchemaService& schemaService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

#pragma once

#include <string_view>

#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "application/services/i_schema_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

class CreateSchemasHandler final
    : public Shared::Infrastructure::Handlers::ICommandHandler<CreateSchemasCommand, CreateSchemasResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Commands.CreateSchemas.CreateSchemasHandler";

  CreateSchemasHandler(Services::ISchemaService& schemaService, Platform::Logging::Logger logger)
      : schemaService_(schemaService), logger_(std::move(logger)) {}

  boost::asio::awaitable<CreateSchemasResponse> HandleAsync(CreateSchemasCommand command) override;

 private:
  Services::ISchemaService& schemaService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

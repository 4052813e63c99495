/*
 * Declares the handler that turns a create command into schemas, has ISchemaService create them
 * and answers from those same objects.
 */
#pragma once

#include <string_view>

#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_schema_service.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

// Holds the service by reference through the base, so the service must outlive it.
class CreateSchemasHandler final
    : public ServiceHandler<
          Shared::Infrastructure::Handlers::ICommandHandler<CreateSchemasCommand, CreateSchemasResponse>,
          Services::ISchemaService> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Commands.CreateSchemas.CreateSchemasHandler";

  using ServiceHandler::ServiceHandler;

  // The command is taken by value because the conversion moves its definitions out; a caller that
  // needs them afterwards must pass a copy.
  boost::asio::awaitable<CreateSchemasResponse> HandleAsync(CreateSchemasCommand command) override;
};

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

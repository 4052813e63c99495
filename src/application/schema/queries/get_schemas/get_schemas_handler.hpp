#pragma once

#include <string_view>

#include "application/schema/queries/get_schemas/get_schemas_query.hpp"
#include "application/services/i_schema_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

/// Reads one page of schemas from the replica.
class GetSchemasHandler final
    : public Shared::Infrastructure::Handlers::IQueryHandler<GetSchemasQuery, GetSchemasResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Queries.GetSchemas.GetSchemasHandler";

  GetSchemasHandler(Services::ISchemaService& schemaService, Platform::Logging::Logger logger)
      : schemaService_(schemaService), logger_(std::move(logger)) {}

  boost::asio::awaitable<GetSchemasResponse> HandleAsync(GetSchemasQuery query) override;

 private:
  Services::ISchemaService& schemaService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

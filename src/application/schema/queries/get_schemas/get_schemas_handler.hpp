/*
 * Declares the query handler that connects the schema get to ISchemaService.
 */
#pragma once

#include <string_view>

#include "application/schema/queries/get_schemas/get_schemas_query.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_schema_service.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

/// Reads one page of schemas from the replica.
class GetSchemasHandler final
    : public ServiceHandler<
          Shared::Infrastructure::Handlers::IQueryHandler<GetSchemasQuery, GetSchemasResponse>,
          Services::ISchemaService> {
 public:
  // Being static and constexpr, it can be read without a handler, for instance to make the logger
  // the constructor takes.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.Schema.Queries.GetSchemas.GetSchemasHandler";

  using ServiceHandler::ServiceHandler;

  // The query is the coroutine's own copy, since it is read again after the wait for the service.
  boost::asio::awaitable<GetSchemasResponse> HandleAsync(GetSchemasQuery query) override;
};

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

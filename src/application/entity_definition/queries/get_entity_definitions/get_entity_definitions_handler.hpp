/*
 * Declares the query handler that ties the listing query and its response type to the entity
 * definition service. ServiceHandler provides the constructors, the service and the logger, so
 * this class adds only its category and the coroutine.
 */
#pragma once

#include <string_view>

#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_definition_service.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

class GetEntityDefinitionsHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::IQueryHandler<GetEntityDefinitionsQuery,
                                                                            GetEntityDefinitionsResponse>,
                            Services::IEntityDefinitionService> {
 public:
  // Literal text, so it has to be edited by hand when the class or namespace is renamed.
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityDefinition.Queries.GetEntityDefinitions.GetEntityDefinitionsHandler";

  using ServiceHandler::ServiceHandler;

  // Owns its query by value; the coroutine reads it both before and after suspending.
  boost::asio::awaitable<GetEntityDefinitionsResponse> HandleAsync(GetEntityDefinitionsQuery query) override;
};

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

#pragma once

#include <string_view>

#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "application/services/i_entity_definition_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

class GetEntityDefinitionsHandler final
    : public Shared::Infrastructure::Handlers::IQueryHandler<GetEntityDefinitionsQuery,
                                                             GetEntityDefinitionsResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityDefinition.Queries.GetEntityDefinitions.GetEntityDefinitionsHandler";

  GetEntityDefinitionsHandler(Services::IEntityDefinitionService& entityDefinitionService,
                              Platform::Logging::Logger logger)
      : entityDefinitionService_(entityDefinitionService), logger_(std::move(logger)) {}

  boost::asio::awaitable<GetEntityDefinitionsResponse> HandleAsync(GetEntityDefinitionsQuery query) override;

 private:
  Services::IEntityDefinitionService& entityDefinitionService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

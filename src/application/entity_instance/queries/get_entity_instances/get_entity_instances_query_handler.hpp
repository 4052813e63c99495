#pragma once

#include <string_view>

#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "platform/logging/logger.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances {

class GetEntityInstancesQueryHandler final
    : public Shared::Infrastructure::Handlers::IQueryHandler<GetEntityInstancesQuery,
                                                             GetEntityInstancesResponse> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityInstance.Queries.GetEntityInstances.GetEntityInstancesQueryHandler";

  GetEntityInstancesQueryHandler(Services::IEntityInstanceService& entityInstanceService,
                                 Platform::Logging::Logger logger)
      : entityInstanceService_(entityInstanceService), logger_(std::move(logger)) {}

  boost::asio::awaitable<GetEntityInstancesResponse> HandleAsync(GetEntityInstancesQuery query) override;

 private:
  Services::IEntityInstanceService& entityInstanceService_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances

/*
 * Declares the query handler that connects the entity instance get to IEntityInstanceService, with
 * construction and storage left to ServiceHandler.
 */
#pragma once

#include <string_view>

#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"
#include "application/service_handler.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances {

// The service is held by reference through the base, so it must outlive the handler.
class GetEntityInstancesQueryHandler final
    : public ServiceHandler<Shared::Infrastructure::Handlers::IQueryHandler<GetEntityInstancesQuery,
                                                                            GetEntityInstancesResponse>,
                            Services::IEntityInstanceService> {
 public:
  static constexpr std::string_view kCategory =
      "Brastoke.Application.EntityInstance.Queries.GetEntityInstances.GetEntityInstancesQueryHandler";

  using ServiceHandler::ServiceHandler;

  // Takes the query by value so that the coroutine owns it across the wait for the service. An
  // asio awaitable starts only when awaited, so the handler must still exist then.
  boost::asio::awaitable<GetEntityInstancesResponse> HandleAsync(GetEntityInstancesQuery query) override;
};

}  // namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances

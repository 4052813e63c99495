/*
 * Serves one get of entity instances: it maps the query to a service request, awaits the instances
 * under the query's slug and wraps them as a page.
 */
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query_handler.hpp"

#include "application/mapping/page_response.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"

namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances {

namespace {
// Goes only into the response's meta, as 100 for a request without paging; the service call is not
// given it.
constexpr std::int32_t kDefaultLimit = 100;
}  // namespace

boost::asio::awaitable<GetEntityInstancesResponse> GetEntityInstancesQueryHandler::HandleAsync(
    GetEntityInstancesQuery query) {
  logger_.Debug("Get entity from schema slug: {slug}", query.Slug);
  auto request = Shared::Infrastructure::Extensions::ToGetMapper(query);
  const auto instances = co_await service_.GetAsync(std::move(request), query.Slug);
  // Must stay the last use of `query`, whose `Query` member is moved into the response here.
  co_return Mapping::ToPageResponse<GetEntityInstancesResponse>(instances, query, kDefaultLimit);
}

}  // namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances

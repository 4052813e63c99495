/*
 * Serves one get of schemas: it maps the query to a service request, awaits the schemas and wraps
 * them as a page.
 */
#include "application/schema/queries/get_schemas/get_schemas_handler.hpp"

#include "application/mapping/page_response.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

namespace {
// Reported in the meta when the request has no paging; the service call is not given it.
constexpr std::int32_t kDefaultLimit = 10;
constexpr bool kFromReplica = false;
}  // namespace

boost::asio::awaitable<GetSchemasResponse> GetSchemasHandler::HandleAsync(GetSchemasQuery query) {
  logger_.Information("Get schema");
  auto request = Shared::Infrastructure::Extensions::ToGetMapper(query);
  const auto schemas = co_await service_.GetAsync(std::move(request), kFromReplica);
  // Moves `Query` out of `query`, so the mapping above has to come first.
  co_return Mapping::ToPageResponse<GetSchemasResponse>(schemas, query, kDefaultLimit);
}

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

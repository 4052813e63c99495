/*
 * Maps the schema routes and answers the lookup of one schema by its identifier. The lookup turns
 * the identifier into the same GetSchemasQuery that the body route for get binds, and uses the
 * same validator and handler. The route lambda refers to the ApiContext, which must outlive the
 * routes.
 */
#include "host/apis/schema_api.hpp"

namespace Brastoke::Api::Apis {
namespace {

using namespace Application::Schema::Commands::CreateSchemas;
using namespace Application::Schema::Commands::UpdateSchemas;
using namespace Application::Schema::Queries::GetSchemas;
using VeltraneApi::RequestScope;

boost::asio::awaitable<Platform::Http::Response> GetSchemaByIdAsync(const ApiContext& api,
                                                                    Platform::Http::Request& request) {
  Platform::Binding::RequestBinder binder(request, api.Reporter);
  const auto schemaId = binder.RequiredQueryUuid("schemaId");
  RequestScope scope(api.Services, RequestLogger(request));
  auto& validator = scope.GetSchemasQueryValidator();
  auto& handler = scope.GetSchemasHandler();
  // The validator and handler are already made at this point, so an exception while making them
  // comes before a binding failure.
  if (binder.Failed()) co_return binder.Failure();
  GetSchemasQuery query;
  query.Query = FieldEquals("id", schemaId);
  // The query is moved only when the lambda runs, so it is still whole when it is handed over for
  // validation. Awaiting here keeps the scope, the query and the handler alive until the result is
  // ready.
  co_return co_await Extensions::ApiExtensions::GetResultAsync(
      scope.Logger(), query, validator, [&] { return handler.HandleAsync(std::move(query)); }, 200);
}

}  // namespace

Platform::Http::RouteGroup SchemaApi::MapSchemaApiV1(Platform::Http::Router& router, const ApiContext& api,
                                                     bool requireAuthorization) {
  auto group = MapApiGroup(router, "api/v1/schema", requireAuthorization);
  MapBodyRoute<CreateSchemasCommand, &RequestScope::CreateSchemasHandler,
               &RequestScope::CreateSchemasCommandValidator>(group, "/create", api,
                                                             {"CreateSchemasCommand", "command", 201});
  MapBodyRoute<UpdateSchemasCommand, &RequestScope::UpdateSchemasCommandHandler,
               &RequestScope::UpdateSchemasCommandValidator>(group, "/update", api,
                                                             {"UpdateSchemasCommand", "command", 200});
  group.MapGet("/{id}",
               [&api](Platform::Http::Request& request) { return GetSchemaByIdAsync(api, request); });
  MapBodyRoute<GetSchemasQuery, &RequestScope::GetSchemasHandler, &RequestScope::GetSchemasQueryValidator>(
      group, "/get", api, {"GetSchemasQuery", "query", 200});
  return group;
}

}  // namespace Brastoke::Api::Apis

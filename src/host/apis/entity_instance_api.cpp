/*
 * Maps the routes under a slug and answers the query-string lookup of one instance. Body routes go
 * through MapBodyRoute with accessors of RequestScope, while the lookup binds its own parameters,
 * builds a filter and calls the same query handler as the body route for get. The route lambda
 * keeps a reference to the ApiContext, which must therefore outlive the mapped routes.
 */
#include "host/apis/entity_instance_api.hpp"

#include "application/entity_instance/queries/export_master_datas/export_master_datas_query.hpp"

namespace Brastoke::Api::Apis {
namespace {

using namespace Application::EntityInstance::Commands::CreateEntityInstances;
using namespace Application::EntityInstance::Commands::UpdateEntityInstances;
using namespace Application::EntityInstance::Queries::GetEntityInstances;
using namespace Application::EntityInstance::Queries::ExportMasterDatas;
using VeltraneApi::RequestScope;

// The instance's identifier, and its version when one is named. The version is the instance field
// "version": "versionId" names no field, so a request naming a version could never succeed.
Shared::Models::Query InstanceQuery(Platform::Uuid masterDataId, std::optional<Platform::Uuid> versionId) {
  Shared::Models::Query query;
  // And is empty until emplace creates its list, so this line has to come before the push through
  // the arrow below. A lookup without a version carries one condition, and one with a version
  // carries two that must both hold.
  query.And.emplace().push_back(FieldEquals("id", masterDataId));
  if (versionId) query.And->push_back(FieldEquals("version", *versionId));
  return query;
}

boost::asio::awaitable<Platform::Http::Response> GetEntityInstanceAsync(const ApiContext& api,
                                                                        Platform::Http::Request& request) {
  Platform::Binding::RequestBinder binder(request, api.Reporter);
  const auto slug = binder.RouteValue("slug");
  const auto masterDataId = binder.RequiredQueryUuid("masterDataId");
  const auto versionId = binder.OptionalQueryUuid("versionId");
  RequestScope scope(api.Services, RequestLogger(request));
  // Making the handler also makes its service, its repository and, on first use in the process,
  // the database contexts. An exception from any of these therefore surfaces before a binding
  // failure is answered.
  auto& handler = scope.GetEntityInstancesQueryHandler();
  // The bound values are used only past this check; a failed binding is answered without running a
  // query.
  if (binder.Failed()) co_return binder.Failure();
  GetEntityInstancesQuery query;
  query.Slug = std::string(slug);
  query.Query = InstanceQuery(masterDataId, versionId);
  co_return co_await Extensions::ApiExtensions::GetResultAsync(
      scope.Logger(), [&] { return handler.HandleAsync(std::move(query)); }, 201);
}

}  // namespace

Platform::Http::RouteGroup EntityInstanceApi::MapMasterDataApiV1(Platform::Http::Router& router,
                                                                 const ApiContext& api,
                                                                 bool requireAuthorization) {
  auto group = MapApiGroup(router, "api/v1/{slug}", requireAuthorization);
  MapBodyRoute<CreateEntityInstancesCommand, &RequestScope::CreateEntityInstancesCommandHandler,
               &RequestScope::CreateEntityInstancesCommandValidator>(
      group, "/create", api, {"CreateEntityInstancesCommand", "command", 201});
  MapBodyRoute<UpdateEntityInstancesCommand, &RequestScope::UpdateEntityInstancesCommandHandler,
               &RequestScope::UpdateEntityInstancesCommandValidator>(
      group, "/update", api, {"UpdateEntityInstancesCommand", "command", 201});
  group.MapGet("/get",
               [&api](Platform::Http::Request& request) { return GetEntityInstanceAsync(api, request); });
  // This route names no validator, as RequestScope has none for GetEntityInstancesQuery.
  MapBodyRoute<GetEntityInstancesQuery, &RequestScope::GetEntityInstancesQueryHandler>(
      group, "/get", api, {"GetEntityInstancesQuery", "query", 200});
  MapBodyRoute<ExportMasterDatasQuery, nullptr>(group, "/export", api, {"ExportMasterDatasQuery", "query", 200});
  return group;
}

}  // namespace Brastoke::Api::Apis

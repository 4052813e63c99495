/*
 * Maps the create, update and get routes onto one route group, each pairing a body type with the
 * RequestScope accessors for its handler and validator. The accessors are passed as member
 * pointers, so naming them here calls none of them.
 */
#include "host/apis/entity_definition_api.hpp"

namespace Brastoke::Api::Apis {

Platform::Http::RouteGroup EntityDefinitionApi::MapEntityDefinitionApiV1(Platform::Http::Router& router,
                                                                         const ApiContext& api,
                                                                         bool requireAuthorization) {
  using namespace Application::EntityDefinition::Commands::CreateEntityDefinitions;
  using namespace Application::EntityDefinition::Commands::UpdateEntitiesDefinition;
  using namespace Application::EntityDefinition::Queries::GetEntityDefinitions;
  using VeltraneApi::RequestScope;
  auto group = MapApiGroup(router, "api/v1/entity-definition", requireAuthorization);
  MapBodyRoute<CreateEntityDefinitionsCommand, &RequestScope::CreateEntityDefinitionsHandler,
               &RequestScope::CreateEntityDefinitionsCommandValidator>(
      group, "/create", api, {"CreateEntityDefinitionsCommand", "command", 201});
  // The number in the braces is the status of a successful answer: 200 for an update, 201 for the
  // create above. The command's namespace is spelled UpdateEntitiesDefinition, while the command
  // itself is UpdateEntityDefinitionsCommand.
  MapBodyRoute<UpdateEntityDefinitionsCommand, &RequestScope::UpdateEntityDefinitionsHandler,
               &RequestScope::UpdateEntityDefinitionsCommandValidator>(
      group, "/update", api, {"UpdateEntityDefinitionsCommand", "command", 200});
  MapBodyRoute<GetEntityDefinitionsQuery, &RequestScope::GetEntityDefinitionsHandler,
               &RequestScope::GetEntityDefinitionsQueryValidator>(
      group, "/get", api, {"GetEntityDefinitionsQuery", "query", 200});
  return group;
}

}  // namespace Brastoke::Api::Apis

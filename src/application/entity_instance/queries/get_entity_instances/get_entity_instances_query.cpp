/*
 * Builds the get response from the instances a read returned. The inner braces fill the response
 * base, with success set, and the mapped items follow as its own member.
 */
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"

namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances {

GetEntityInstancesResponse GetEntityInstancesResponse::ToEntityDestination(
    const Models::EntityInstances& instances, std::optional<Shared::Models::Query> query,
    Shared::Models::MetaResponse<Platform::Uuid> meta) {
  // `query` and `meta` are by-value parameters, so moving them spares a copy.
  return {{true, std::move(query), std::move(meta)},
          Models::ToResponseDtos(instances, Models::UpdatedAtShown::AlwaysSet)};
}

}  // namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances

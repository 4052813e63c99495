#pragma once

#include <optional>
#include <vector>

#include "application/entity_instance/models/entity_instance_mapping.hpp"
#include "application/entity_instance/models/request_entity_dto.hpp"
#include "application/entity_instance/queries/get_entity_instances_query_base.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances {

struct GetEntityInstancesQuery : GetEntityInstancesQueryBase {
  bool operator==(const GetEntityInstancesQuery&) const = default;
};

/// `Success` is true from the base.
struct GetEntityInstancesResponse : Shared::Models::GetResponseBase<Platform::Uuid> {
  std::optional<std::vector<Models::ResponseEntityDto>> Entities;

  /// One item per instance, in order, whose `UpdatedAt` is the smallest date-time when the instance has
  /// none, beside the request's query and `meta`.
  static GetEntityInstancesResponse ToEntityDestination(const Models::EntityInstances& instances,
                                                        std::optional<Shared::Models::Query> query,
                                                        Shared::Models::MetaResponse<Platform::Uuid> meta);

  bool operator==(const GetEntityInstancesResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityInstance::Queries::GetEntityInstances

#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"
#include "application/entity_definition/models/entity_definition_mapping.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

struct GetEntityDefinitionsQuery : Shared::Models::GetRequestBase<Platform::Uuid> {
  bool operator==(const GetEntityDefinitionsQuery&) const = default;
};

/// `Success` is true from the base.
struct GetEntityDefinitionsResponse : Shared::Models::GetResponseBase<Platform::Uuid> {
  std::optional<std::vector<Models::EntityDefinitionResponse>> EntityDefinitions;

  /// One item per definition, in order, without references and with `UpdatedAt` copied, beside the
  /// request's query and `meta`.
  static GetEntityDefinitionsResponse ToEntityDestination(const Models::StoredEntityDefinitions& definitions,
                                                          std::optional<Shared::Models::Query> query,
                                                          Shared::Models::MetaResponse<Platform::Uuid> meta);

  bool operator==(const GetEntityDefinitionsResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

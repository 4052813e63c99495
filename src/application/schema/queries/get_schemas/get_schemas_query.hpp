#pragma once

#include <optional>
#include <vector>

#include "application/schema/models/schema_mapping.hpp"
#include "application/schema/models/schema_request_dto.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

struct GetSchemasQuery : Shared::Models::GetRequestBase<Platform::Uuid> {
  bool operator==(const GetSchemasQuery&) const = default;
};

/// An item of the get response: the members of SchemaResponseDto.
struct GetResponse : Models::SchemaResponseDto {
  bool operator==(const GetResponse&) const = default;
};

/// `Success` is true from the base.
struct GetSchemasResponse : Shared::Models::GetResponseBase<Platform::Uuid> {
  std::optional<std::vector<GetResponse>> Schemas;

  /// One item per schema, in order, with `UpdatedAt` copied, beside the request's query and `meta`.
  static GetSchemasResponse ToEntityDestination(const Models::StoredSchemas& schemas,
                                                std::optional<Shared::Models::Query> query,
                                                Shared::Models::MetaResponse<Platform::Uuid> meta);

  bool operator==(const GetSchemasResponse&) const = default;
};

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

#pragma once

#include <optional>
#include <vector>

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

  bool operator==(const GetSchemasResponse&) const = default;
};

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

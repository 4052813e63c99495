#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "application/schema/models/schema_request_dto.hpp"
#include "domains/entities/schema.hpp"
#include "domains/repositories/i_schema_repository.hpp"

namespace Brastoke::Application::Schema::Models {

using Domains::Repositories::Schemas;
using Domains::Repositories::StoredSchemas;

/// New schemas taking `Id`, `Definition` (moved out of the item) and `IsActive` of each item, in order.
/// Throws ArgumentNullException naming "Schemas" when the list is absent.
Schemas ToSchemas(std::optional<std::vector<SchemaRequestDto>>& items);

/// The response item of a schema: `Id`, `Definition` (shared with the schema), `IsActive`,
/// `CreatedAt`, and `UpdatedAt` only when `withUpdatedAt`.
SchemaResponseDto ToResponseDto(std::shared_ptr<const Domains::Entities::Schema> schema, bool withUpdatedAt);

std::vector<SchemaResponseDto> ToResponseDtos(const Schemas& schemas, bool withUpdatedAt);

}  // namespace Brastoke::Application::Schema::Models

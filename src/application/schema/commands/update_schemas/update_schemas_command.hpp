/*
 * Holds the request and response bodies of a schema update.
 */
#pragma once

#include <optional>
#include <vector>

#include "application/schema/models/schema_request_dto.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

struct UpdateSchemasCommand {
  // Absent and empty differ: an absent list makes the conversion throw, while an empty one gives
  // no schemas.
  std::optional<std::vector<Models::SchemaRequestDto>> Schemas;

  bool operator==(const UpdateSchemasCommand&) const = default;
};

struct UpdateSchemasResponse {
  std::optional<std::vector<Models::SchemaResponseDto>> Schemas;

  bool operator==(const UpdateSchemasResponse&) const = default;
};

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

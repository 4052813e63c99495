#pragma once

#include <optional>
#include <vector>

#include "application/schema/models/schema_request_dto.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

struct CreateSchemasCommand {
  std::optional<std::vector<Models::SchemaRequestDto>> Schemas;

  bool operator==(const CreateSchemasCommand&) const = default;
};

struct CreateSchemasResponse {
  std::optional<std::vector<Models::SchemaResponseDto>> Schemas;

  bool operator==(const CreateSchemasResponse&) const = default;
};

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

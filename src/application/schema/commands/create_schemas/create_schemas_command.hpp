#pragma once

#include <optional>
#include <vector>

#include "application/schema/models/schema_mapping.hpp"
#include "application/schema/models/schema_request_dto.hpp"

namespace Brastoke::Application::Schema::Commands::CreateSchemas {

struct CreateSchemasCommand {
  std::optional<std::vector<Models::SchemaRequestDto>> Schemas;

  /// New schemas from the items, whose definitions move into them. Throws ArgumentNullException when
  /// `Schemas` is absent.
  Models::Schemas ToEntityDestination() &&;

  bool operator==(const CreateSchemasCommand&) const = default;
};

struct CreateSchemasResponse {
  std::optional<std::vector<Models::SchemaResponseDto>> Schemas;

  /// One item per schema, in order, with `UpdatedAt` absent.
  static CreateSchemasResponse ToEntityDestination(const Models::Schemas& schemas);

  bool operator==(const CreateSchemasResponse&) const = default;
};

}  // namespace Brastoke::Application::Schema::Commands::CreateSchemas

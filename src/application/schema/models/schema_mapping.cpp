/*
 * Converts between the schema items of requests and responses and the schema entities. Documents
 * are never copied: a request's definition is moved into the entity, and a response points into
 * the entity that holds it.
 */
#include "application/schema/models/schema_mapping.hpp"

#include "application/mapping/required_member.hpp"

namespace Brastoke::Application::Schema::Models {

Schemas ToSchemas(std::optional<std::vector<SchemaRequestDto>>& items) {
  auto& requested = Mapping::RequiredMember(items, "Schemas");
  Schemas schemas;
  schemas.reserve(requested.size());
  for (auto& item : requested) {
    auto schema = std::make_shared<Domains::Entities::Schema>();
    schema->Id = item.Id;
    // Leaves the item without its document, so the same list cannot be converted twice.
    schema->Definition = std::move(item.Definition);
    schema->IsActive = item.IsActive;
    schemas.push_back(std::move(schema));
  }
  return schemas;
}

SchemaResponseDto ToResponseDto(std::shared_ptr<const Domains::Entities::Schema> schema, bool withUpdatedAt) {
  SchemaResponseDto dto;
  dto.Id = schema->Id;
  dto.IsActive = schema->IsActive;
  dto.CreatedAt = schema->CreatedAt;
  if (withUpdatedAt) dto.UpdatedAt = schema->UpdatedAt;
  // Taken before `schema` is moved from: inside the call below, the move could empty the pointer
  // first.
  const auto* definition = &schema->Definition;
  // The aliasing constructor points at the definition but owns the whole schema, which therefore
  // lives as long as the response item.
  dto.Definition = std::shared_ptr<const Platform::Json::Value>(std::move(schema), definition);
  return dto;
}

std::vector<SchemaResponseDto> ToResponseDtos(const Schemas& schemas, bool withUpdatedAt) {
  std::vector<SchemaResponseDto> dtos;
  dtos.reserve(schemas.size());
  for (const auto& schema : schemas) dtos.push_back(ToResponseDto(schema, withUpdatedAt));
  return dtos;
}

}  // namespace Brastoke::Application::Schema::Models

/*
 * Builds the get response from stored schemas, wrapping each mapped item in the get's own item
 * type.
 */
#include "application/schema/queries/get_schemas/get_schemas_query.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

GetSchemasResponse GetSchemasResponse::ToEntityDestination(
    const Models::StoredSchemas& schemas, std::optional<Shared::Models::Query> query,
    Shared::Models::MetaResponse<Platform::Uuid> meta) {
  std::vector<GetResponse> items;
  items.reserve(schemas.size());
  // Each item shares ownership of its schema, so the response stays valid after `schemas` is gone.
  for (const auto& schema : schemas) items.push_back(GetResponse{Models::ToResponseDto(schema, true)});
  return {{true, std::move(query), std::move(meta)}, std::move(items)};
}

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

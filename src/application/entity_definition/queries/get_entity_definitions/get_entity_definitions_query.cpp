/*
 * Assembles the listing response from the stored definitions and the paging data.
 */
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

GetEntityDefinitionsResponse GetEntityDefinitionsResponse::ToEntityDestination(
    const Models::StoredEntityDefinitions& definitions, std::optional<Shared::Models::Query> query,
    Shared::Models::MetaResponse<Platform::Uuid> meta) {
  // The inner braces initialise the base: success flag, query, meta. The items follow as the
  // derived member, so the order must match the declarations.
  return {{true, std::move(query), std::move(meta)}, Models::ToResponses(definitions, true)};
}

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

#pragma once

#include <optional>
#include <vector>

#include "application/entity_definition/models/entity_definition_dto.hpp"
#include "domains/entities/entity_definition.hpp"
#include "domains/repositories/i_entity_definition_repository.hpp"

namespace Brastoke::Application::EntityDefinition::Models {

using Domains::Repositories::EntityDefinitions;
using Domains::Repositories::StoredEntityDefinitions;

/// New definitions from the items, in order: `Id`, `IsActive`, `Name`, `Slug`, a new schema holding
/// only `SchemaId`, the keys (their path lists moved) and filters, and with `withReferences` the
/// references (none for an absent list). Throws ArgumentNullException naming the first absent member
/// that a definition needs: the list, an item's name, slug, keys or filters, a key's name or paths, a
/// filter's name or path, a reference's path.
EntityDefinitions ToEntityDefinitions(std::optional<std::vector<EntityDefinitionRequest>>& items,
                                      bool withReferences);

/// The response item of a definition, without references, with `UpdatedAt` only when `withUpdatedAt`.
/// Throws ArgumentNullException when the definition has no schema.
EntityDefinitionResponse ToResponse(const Domains::Entities::EntityDefinition& definition,
                                    bool withUpdatedAt);

std::vector<EntityDefinitionResponse> ToResponses(const StoredEntityDefinitions& definitions,
                                                  bool withUpdatedAt);

}  // namespace Brastoke::Application::EntityDefinition::Models

/*
 * Provides the validator type for the listing query with a defaulted constructor and no rules, so
 * paging values of any kind reach the handler as far as this class is concerned.
 */
#pragma once

#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

/// Declares no rules: every request passes.
class GetEntityDefinitionsQueryValidator final
    : public Platform::Validation::AbstractValidator<GetEntityDefinitionsQuery> {
 public:
  GetEntityDefinitionsQueryValidator() = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

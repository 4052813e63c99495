#pragma once

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"
#include "application/entity_definition/models/entity_definition_dto.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "host/json/shared_model_contracts.hpp"

namespace VeltraneApi::JsonContracts {

namespace EntityDefinition = Brastoke::Application::EntityDefinition;

// The members of the definition base, after the record's own.
template <typename Record, typename... Own>
constexpr auto DefinitionMembers(Own... own) {
  using Base = EntityDefinition::Models::EntityDefinitionDto;
  return MakeObjectContract<Record>(own..., Field("id", &Base::Id), Field("name", &Base::Name),
                                    Field("slug", &Base::Slug), Field("schemaId", &Base::SchemaId),
                                    Field("isActive", &Base::IsActive), Field("keys", &Base::Keys),
                                    Field("filters", &Base::Filters),
                                    Field("entityReferences", &Base::EntityReferences));
}

/// The bodies of the entity-definition routes.
struct EntityDefinitionContracts {
  static constexpr auto ContractOf(
      Type<EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand>) {
    using Record = EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand;
    return MakeObjectContract<Record>(Field("entityDefinitions", &Record::EntityDefinitions));
  }

  static constexpr auto ContractOf(
      Type<EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse>) {
    using Record = EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse;
    return MakeObjectContract<Record>(Field("entityDefinitions", &Record::EntityDefinitions));
  }

  static constexpr auto ContractOf(
      Type<EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand>) {
    using Record = EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand;
    return MakeObjectContract<Record>(Field("entityDefinitions", &Record::EntityDefinitions));
  }

  static constexpr auto ContractOf(
      Type<EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse>) {
    using Record = EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse;
    return MakeObjectContract<Record>(Field("entityDefinitions", &Record::EntityDefinitions));
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery>) {
    return GetRequestContract<EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery>();
  }

  static constexpr auto ContractOf(
      Type<EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse>) {
    using Record = EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse;
    return GetResponseContract<Record>(Field("entityDefinitions", &Record::EntityDefinitions));
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Models::KeyDto>) {
    using Record = EntityDefinition::Models::KeyDto;
    return MakeObjectContract<Record>(Field("name", &Record::Name), Field("propertyPaths", &Record::PropertyPaths),
                                      Field("unique", &Record::Unique));
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Models::FilterDto>) {
    using Record = EntityDefinition::Models::FilterDto;
    return MakeObjectContract<Record>(Field("name", &Record::Name), Field("propertyPath", &Record::PropertyPath));
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Models::EntityReferenceDto>) {
    using Record = EntityDefinition::Models::EntityReferenceDto;
    return MakeObjectContract<Record>(Field("entityDefinitionId", &Record::EntityDefinitionId),
                                      Field("propertyPath", &Record::PropertyPath));
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Models::EntityDefinitionRequest>) {
    return DefinitionMembers<EntityDefinition::Models::EntityDefinitionRequest>();
  }

  static constexpr auto ContractOf(Type<EntityDefinition::Models::EntityDefinitionResponse>) {
    using Record = EntityDefinition::Models::EntityDefinitionResponse;
    return DefinitionMembers<Record>(Field("createdAt", &Record::CreatedAt), Field("updatedAt", &Record::UpdatedAt));
  }
};

}  // namespace VeltraneApi::JsonContracts

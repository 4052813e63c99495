/*
 * Ties the records of the schema routes to their JSON names, one ContractOf overload for each
 * record type. Create and update wrap their items in "schemas" in both directions, and the get
 * response adds the shared members of a get answer behind it. The two response item types share
 * one helper, so their names and order cannot drift apart.
 */
#pragma once

#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command.hpp"
#include "application/schema/models/schema_request_dto.hpp"
#include "application/schema/queries/get_schemas/get_schemas_query.hpp"
#include "host/json/shared_model_contracts.hpp"

namespace VeltraneApi::JsonContracts {

namespace Schema = Brastoke::Application::Schema;

// Record is the type the contract is made for, while the member pointers come from
// SchemaResponseDto. Record must therefore be that type or derive from it. A member added to a
// derived record would not appear in the JSON until it got a Field of its own.
template <typename Record>
constexpr auto SchemaResponseContract() {
  using Item = Schema::Models::SchemaResponseDto;
  // Contract order is "createdAt", "updatedAt", "id", "definition", "isActive"; reordering these
  // arguments reorders the item.
  return MakeObjectContract<Record>(Field("createdAt", &Item::CreatedAt), Field("updatedAt", &Item::UpdatedAt),
                                    Field("id", &Item::Id), Field("definition", &Item::Definition),
                                    Field("isActive", &Item::IsActive));
}

/// The bodies of the schema routes.
struct SchemaContracts {
  static constexpr auto ContractOf(Type<Schema::Commands::CreateSchemas::CreateSchemasCommand>) {
    using Record = Schema::Commands::CreateSchemas::CreateSchemasCommand;
    return MakeObjectContract<Record>(Field("schemas", &Record::Schemas));
  }

  static constexpr auto ContractOf(Type<Schema::Commands::CreateSchemas::CreateSchemasResponse>) {
    using Record = Schema::Commands::CreateSchemas::CreateSchemasResponse;
    return MakeObjectContract<Record>(Field("schemas", &Record::Schemas));
  }

  // "schemas" is the camel-case form of the member's name: the one member without a name of its own.
  static constexpr auto ContractOf(Type<Schema::Commands::UpdateSchemas::UpdateSchemasCommand>) {
    using Record = Schema::Commands::UpdateSchemas::UpdateSchemasCommand;
    return MakeObjectContract<Record>(Field("schemas", &Record::Schemas));
  }

  static constexpr auto ContractOf(Type<Schema::Commands::UpdateSchemas::UpdateSchemasResponse>) {
    using Record = Schema::Commands::UpdateSchemas::UpdateSchemasResponse;
    return MakeObjectContract<Record>(Field("schemas", &Record::Schemas));
  }

  static constexpr auto ContractOf(Type<Schema::Queries::GetSchemas::GetSchemasQuery>) {
    // The members come from the request base, so this body has the names "query" and "meta" and
    // nothing specific to schemas.
    return GetRequestContract<Schema::Queries::GetSchemas::GetSchemasQuery>();
  }

  static constexpr auto ContractOf(Type<Schema::Queries::GetSchemas::GetSchemasResponse>) {
    using Record = Schema::Queries::GetSchemas::GetSchemasResponse;
    // Yields "schemas", "success", "query", "meta" in that order, as the helper places the
    // record's own field first.
    return GetResponseContract<Record>(Field("schemas", &Record::Schemas));
  }

  static constexpr auto ContractOf(Type<Schema::Models::SchemaRequestDto>) {
    using Record = Schema::Models::SchemaRequestDto;
    // The request item leaves out the two times that the response item has.
    return MakeObjectContract<Record>(Field("id", &Record::Id), Field("definition", &Record::Definition),
                                      Field("isActive", &Record::IsActive));
  }

  // The response item writes its times first; the get item adds no member to it.
  static constexpr auto ContractOf(Type<Schema::Models::SchemaResponseDto>) {
    return SchemaResponseContract<Schema::Models::SchemaResponseDto>();
  }

  static constexpr auto ContractOf(Type<Schema::Queries::GetSchemas::GetResponse>) {
    // GetResponse needs its own overload although the shape is the same, because the contract is
    // typed by the record it is made for.
    return SchemaResponseContract<Schema::Queries::GetSchemas::GetResponse>();
  }
};

}  // namespace VeltraneApi::JsonContracts

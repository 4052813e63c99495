#pragma once

#include "host/json/entity_definition_contracts.hpp"
#include "host/json/entity_instance_contracts.hpp"
#include "host/json/schema_contracts.hpp"
#include "host/json/shared_model_contracts.hpp"

namespace VeltraneApi {

/// The contract registry: the JSON contract of every record that the API reads or writes, each its
/// members in the order they are written under their JSON names. A derived record lists its own members
/// first, then those of its bases, nearest first. There is no fallback: a type without an entry here and
/// without a built-in value rule does not compile.
struct AppJsonSerializerContext : JsonContracts::SharedModelContracts,
                                  JsonContracts::SchemaContracts,
                                  JsonContracts::EntityDefinitionContracts,
                                  JsonContracts::EntityInstanceContracts {
  using JsonContracts::SharedModelContracts::ContractOf;
  using JsonContracts::SchemaContracts::ContractOf;
  using JsonContracts::EntityDefinitionContracts::ContractOf;
  using JsonContracts::EntityInstanceContracts::ContractOf;
};

}  // namespace VeltraneApi

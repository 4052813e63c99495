/*
 * Ties each entity-instance record to the JSON names of its members. Each ContractOf overload
 * takes an unnamed Type tag, so overload resolution picks the contract from the record type alone
 * and the argument's value is never read. The bodies wrap their items in "entities", except the
 * export, which answers under "data". The two item records have contracts of their own, and the
 * get and export requests take theirs from the shared helper for inherited members.
 */
#pragma once

#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"
#include "application/entity_instance/models/request_entity_dto.hpp"
#include "application/entity_instance/queries/export_master_datas/export_master_datas_query.hpp"
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"
#include "host/json/shared_model_contracts.hpp"

namespace VeltraneApi::JsonContracts {

namespace EntityInstance = Brastoke::Application::EntityInstance;

/// The bodies of the entity-instance routes. `Slug` comes from the route and is no member of them.
struct EntityInstanceContracts {
  static constexpr auto ContractOf(Type<EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand>) {
    using Record = EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
    // The string is the name on the wire and the member pointer says where the value lives, so
    // renaming the C++ member leaves clients unaffected while editing the string changes the API.
    return MakeObjectContract<Record>(Field("entities", &Record::Entities));
  }

  static constexpr auto ContractOf(
      Type<EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesResponse>) {
    using Record = EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesResponse;
    return MakeObjectContract<Record>(Field("entities", &Record::Entities));
  }

  static constexpr auto ContractOf(Type<EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand>) {
    using Record = EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand;
    return MakeObjectContract<Record>(Field("entities", &Record::Entities));
  }

  static constexpr auto ContractOf(
      Type<EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse>) {
    using Record = EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse;
    return MakeObjectContract<Record>(Field("entities", &Record::Entities));
  }

  static constexpr auto ContractOf(Type<EntityInstance::Queries::GetEntityInstances::GetEntityInstancesQuery>) {
    // The query record adds no JSON name of its own here: the helper supplies "query" and "meta"
    // from the request base.
    return GetRequestContract<EntityInstance::Queries::GetEntityInstances::GetEntityInstancesQuery>();
  }

  static constexpr auto ContractOf(Type<EntityInstance::Queries::GetEntityInstances::GetEntityInstancesResponse>) {
    using Record = EntityInstance::Queries::GetEntityInstances::GetEntityInstancesResponse;
    // The helper puts the field passed in ahead of the inherited ones, which gives the order
    // "entities", "success", "query", "meta".
    return GetResponseContract<Record>(Field("entities", &Record::Entities));
  }

  static constexpr auto ContractOf(Type<EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasQuery>) {
    // Same request shape as the get query, so a change to GetRequestContract reaches both routes.
    return GetRequestContract<EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasQuery>();
  }

  static constexpr auto ContractOf(Type<EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasResponse>) {
    using Record = EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasResponse;
    // Built with MakeObjectContract and not GetResponseContract, so an export answer has "data"
    // and none of "success", "query" or "meta".
    return MakeObjectContract<Record>(Field("data", &Record::Data));
  }

  static constexpr auto ContractOf(Type<EntityInstance::Models::RequestEntityDto>) {
    using Record = EntityInstance::Models::RequestEntityDto;
    // These three names are the whole request item; the times of the response item are not part of
    // it.
    return MakeObjectContract<Record>(Field("id", &Record::Id), Field("version", &Record::Version),
                                      Field("payload", &Record::Payload));
  }

  // "CreatedAt" with a capital C, unlike the other response items.
  static constexpr auto ContractOf(Type<EntityInstance::Models::ResponseEntityDto>) {
    using Record = EntityInstance::Models::ResponseEntityDto;
    using Base = Quenloft::Shared::Models::ResponseBase;
    // The order here, "id", "payload", "version", differs from the request item's "id", "version",
    // "payload". The two times are reached through pointers to members of ResponseBase, which
    // works because the record derives from it.
    return MakeObjectContract<Record>(Field("id", &Record::Id), Field("payload", &Record::Payload),
                                      Field("version", &Record::Version), Field("CreatedAt", &Base::CreatedAt),
                                      Field("updatedAt", &Base::UpdatedAt));
  }
};

}  // namespace VeltraneApi::JsonContracts

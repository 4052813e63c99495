/*
 * Maps request items to domain instances and instances back to response items. Payloads are never
 * copied on the way: inbound they are moved, and outbound they are shared with the instance. The
 * caller picks how a missing update time appears.
 */
#include "application/entity_instance/models/entity_instance_mapping.hpp"

#include "application/mapping/required_member.hpp"

namespace Brastoke::Application::EntityInstance::Models {

namespace {

std::optional<Platform::DateTime> ShownUpdatedAt(const Domains::Entities::EntityInstance& instance,
                                                 UpdatedAtShown shown) {
  switch (shown) {
    case UpdatedAtShown::Absent:
      return std::nullopt;
    case UpdatedAtShown::Copied:
      return instance.UpdatedAt;
    case UpdatedAtShown::AlwaysSet:
      return instance.UpdatedAt.value_or(Platform::DateTime::MinValue());
  }
  // Reached only for a value outside the three enumerators; it gives the function a result on
  // every path.
  return std::nullopt;
}

}  // namespace

EntityInstances ToEntityInstances(const std::string& slug,
                                  std::optional<std::vector<RequestEntityDto>>& items) {
  auto& requested = Mapping::RequiredMember(items, "Entities");
  EntityInstances instances;
  instances.reserve(requested.size());
  for (auto& item : requested) {
    auto instance = std::make_shared<Domains::Entities::EntityInstance>();
    instance->Id = item.Id.value_or(Platform::Uuid::Empty());
    instance->Version = item.Version.value_or(Platform::Uuid::Empty());
    instance->Payload = std::move(item.Payload);
    // Allocated inside the loop, so no two instances share a definition object and changing one
    // leaves the others alone.
    auto definition = std::make_shared<Domains::Entities::EntityDefinition>();
    definition->Slug = slug;
    instance->EntityDefinition = std::move(definition);
    instances.push_back(std::move(instance));
  }
  return instances;
}

std::vector<ResponseEntityDto> ToResponseDtos(const EntityInstances& instances, UpdatedAtShown updatedAt) {
  std::vector<ResponseEntityDto> dtos;
  dtos.reserve(instances.size());
  for (const auto& instance : instances) {
    ResponseEntityDto dto;
    dto.CreatedAt = instance->CreatedAt;
    dto.UpdatedAt = ShownUpdatedAt(*instance, updatedAt);
    dto.Id = instance->Id;
    // The aliasing constructor points at the payload but shares ownership of the whole instance.
    // The instance therefore lives as long as the DTO does, and a later change to its payload
    // shows through the DTO.
    dto.Payload = std::shared_ptr<const Platform::Json::Value>(instance, &instance->Payload);
    dto.Version = instance->Version;
    dtos.push_back(std::move(dto));
  }
  return dtos;
}

}  // namespace Brastoke::Application::EntityInstance::Models

#pragma once

#include <optional>
#include <string>

#include "application/entity_instance/queries/get_entity_instances_query_base.hpp"

namespace Brastoke::Application::EntityInstance::Queries::ExportMasterDatas {

/// The body of the export route; no handler serves it.
struct ExportMasterDatasQuery : GetEntityInstancesQueryBase {
  bool operator==(const ExportMasterDatasQuery&) const = default;
};

struct ExportMasterDatasResponse {
  std::optional<std::string> Data;

  bool operator==(const ExportMasterDatasResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityInstance::Queries::ExportMasterDatas

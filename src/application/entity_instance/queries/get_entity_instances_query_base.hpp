#pragma once

#include <string>

#include "platform/uuid/uuid.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Application::EntityInstance::Queries {

struct GetEntityInstancesQueryBase : Shared::Models::GetRequestBase<Platform::Uuid> {
  /// The route's slug; not part of the JSON form.
  std::string Slug;

  bool operator==(const GetEntityInstancesQueryBase&) const = default;
};

}  // namespace Brastoke::Application::EntityInstance::Queries

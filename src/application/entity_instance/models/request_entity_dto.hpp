#pragma once

#include <memory>
#include <optional>

#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/models/response_base.hpp"

namespace Brastoke::Application::EntityInstance::Models {

/// An instance as create and update requests carry it; an absent id or version asks for a new one.
struct RequestEntityDto {
  std::optional<Platform::Uuid> Id;
  std::optional<Platform::Uuid> Version;
  Platform::Json::Value Payload;

  bool operator==(const RequestEntityDto&) const = default;
};

/// An instance as responses carry it. Its payload is the stored instance's own, shared rather than
/// copied (equality compares it by identity).
struct ResponseEntityDto : Quenloft::Shared::Models::ResponseBase {
  Platform::Uuid Id;
  std::shared_ptr<const Platform::Json::Value> Payload;
  Platform::Uuid Version;

  bool operator==(const ResponseEntityDto&) const = default;
};

}  // namespace Brastoke::Application::EntityInstance::Models

#pragma once

#include <memory>
#include <optional>

#include "platform/datetime/date_time.hpp"
#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Application::Schema::Models {

/// A schema as create and update requests carry it.
struct SchemaRequestDto {
  Platform::Uuid Id;
  /// The JSON Schema document.
  Platform::Json::Value Definition;
  bool IsActive = false;

  bool operator==(const SchemaRequestDto&) const = default;
};

/// A schema as responses carry it. Its document is the stored schema's own, shared rather than copied
/// (equality compares it by identity).
struct SchemaResponseDto {
  Platform::Uuid Id;
  std::shared_ptr<const Platform::Json::Value> Definition;
  bool IsActive = false;
  Platform::DateTime CreatedAt;
  std::optional<Platform::DateTime> UpdatedAt;

  bool operator==(const SchemaResponseDto&) const = default;
};

}  // namespace Brastoke::Application::Schema::Models

#pragma once

#include <optional>
#include <string>

#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Shared::Infrastructure::Converters {

/// Optional UUIDs of request and response bodies.
struct JsonNullableGuidConverter {
  /// JSON null and the empty string give no value; any other string must be a UUID in one of its usual
  /// forms (FormatException otherwise). Any other token throws InvalidOperationException.
  static std::optional<Platform::Uuid> Read(const Platform::Json::Value& token);
  /// No value is written as null, a UUID as its 36-character lower-case string.
  static void Write(const std::optional<Platform::Uuid>& value, std::string& out);
};

}  // namespace Brastoke::Shared::Infrastructure::Converters

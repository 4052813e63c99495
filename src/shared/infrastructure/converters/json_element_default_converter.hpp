#pragma once

#include <string>

#include "platform/json/value.hpp"

namespace Brastoke::Shared::Infrastructure::Converters {

/// Free-form JSON values of request and response bodies.
struct JsonElementDefaultConverter {
  /// JSON null gives the undefined value, as an absent member does; anything else is kept as it is.
  static Platform::Json::Value Read(Platform::Json::Value token);
  /// The undefined value is written as {}; anything else unchanged.
  static void Write(const Platform::Json::Value& value, std::string& out);
};

}  // namespace Brastoke::Shared::Infrastructure::Converters

#pragma once

#include <string>
#include <variant>

#include "platform/json/value.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Shared::Domains::Entities {

/// The value of a filter: none (absent or JSON null), a JSON value as a request gave it, or a UUID or
/// a text set by the code that builds the filter.
using FilterValue = std::variant<std::monostate, Platform::Json::Value, Platform::Uuid, std::string>;

}  // namespace Brastoke::Shared::Domains::Entities

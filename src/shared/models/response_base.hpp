#pragma once

#include <optional>

#include "platform/datetime/date_time.hpp"

namespace Quenloft::Shared::Models {

/// The base of the entity-instance item records.
struct ResponseBase {
  Platform::DateTime CreatedAt;
  std::optional<Platform::DateTime> UpdatedAt;

  bool operator==(const ResponseBase&) const = default;
};

}  // namespace Quenloft::Shared::Models

#pragma once

#include <string_view>

#include "platform/http/request.hpp"
#include "platform/logging/logger.hpp"

namespace Platform::Http {

/// The logger of `category` in the request's logging scope: the `Logging::Logger` a stage put into the
/// request's items, or the process logger when there is none.
inline Logging::Logger RequestLogger(Request& request, std::string_view category) {
  const auto* logger = request.Items().Find<Logging::Logger>();
  return logger != nullptr ? logger->ForContext(category) : Logging::Logger(category);
}

}  // namespace Platform::Http

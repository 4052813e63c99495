/*
 * Builds report text for an exception; the pointer dynamic_cast yields null for types outside
 * Exception.
 */
#include "platform/errors/exceptions.hpp"

namespace Platform {

std::string DescribeException(const std::exception& error) {
  const auto* named = dynamic_cast<const Exception*>(&error);
  std::string text(named != nullptr ? named->TypeName() : std::string_view("std::exception"));
  return text.append(": ").append(error.what());
}

}  // namespace Platform

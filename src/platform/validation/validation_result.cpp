#include "platform/validation/validation_result.hpp"

namespace Platform::Validation {

std::string JoinPropertyName(std::string_view parent, std::string_view child) {
  if (parent.empty()) return std::string(child);
  if (child.empty()) return std::string(parent);
  std::string joined;
  joined.reserve(parent.size() + 1 + child.size());
  joined.append(parent).append(1, '.').append(child);
  return joined;
}

}  // namespace Platform::Validation

/*
 * Checks a name byte by byte against fixed ASCII ranges, whatever the locale; an empty name fails.
 */
#include "platform/text/identifier.hpp"

#include <algorithm>

namespace Platform::Text {

bool IsPlainIdentifier(std::string_view name) noexcept {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace Platform::Text

#pragma once

#include <string_view>

namespace Platform::Text {

/// Whether `name` is non-empty and made only of ASCII letters, digits and '_': the only names allowed
/// into SQL text unquoted.
bool IsPlainIdentifier(std::string_view name) noexcept;

}  // namespace Platform::Text

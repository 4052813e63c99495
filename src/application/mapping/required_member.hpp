#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace Brastoke::Application::Mapping {

/// Throws ArgumentNullException "request member '<member>' has no value".
[[noreturn]] void ThrowMissingMember(std::string_view member);

/// The value that a request member (an optional) holds; throws as ThrowMissingMember when it is absent.
template <typename Optional>
auto& RequiredMember(Optional& value, std::string_view member) {
  if (!value) ThrowMissingMember(member);
  return *value;
}

/// As above; `member()` names the member and is called only when it is absent.
template <typename Optional, std::invocable MemberName>
auto& RequiredMember(Optional& value, MemberName&& member) {
  if (!value) ThrowMissingMember(member());
  return *value;
}

}  // namespace Brastoke::Application::Mapping

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text/text_case.hpp"

namespace Platform::Text {

template <typename E>
struct EnumMember {
  std::string_view Name;
  E Value;
};

/// An enumeration takes part by declaring, beside itself, an overload
/// `constexpr std::span<const EnumMember<E>> EnumMembersOf(E)` listing its members in order.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E value) {
  { EnumMembersOf(value) } -> std::convertible_to<std::span<const EnumMember<E>>>;
};

/// The name of the first member holding `value`, or none when no member holds it.
template <NamedEnum E>
constexpr std::optional<std::string_view> EnumName(E value) noexcept {
  for (const auto& member : EnumMembersOf(E{})) {
    if (member.Value == value) return member.Name;
  }
  return std::nullopt;
}

/// The member's name, or the decimal number for a value that no member holds.
template <NamedEnum E>
std::string EnumText(E value) {
  if (auto name = EnumName(value)) return std::string(*name);
  return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

/// The member named `name`: an exact match wins, otherwise ASCII letter case is ignored.
template <NamedEnum E>
std::optional<E> FindEnumMember(std::string_view name) noexcept {
  std::optional<E> caseless;
  for (const auto& member : EnumMembersOf(E{})) {
    if (member.Name == name) return member.Value;
    if (!caseless && EqualsIgnoreAsciiCase(member.Name, name)) caseless = member.Value;
  }
  return caseless;
}

}  // namespace Platform::Text

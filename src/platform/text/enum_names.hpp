#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text/text_case.hpp"

/// Declares `enum class Type : Underlying` and its `EnumMembersOf` from the one list `MEMBERS`, a macro
/// taking a macro X and spelling every member as X(Name, value), so the names cannot drift from the
/// members. A trailing '_' of a member (for a name that is a C++ keyword) is not part of its name.
#define PLATFORM_NAMED_ENUM(Type, Underlying, MEMBERS)                                            \
  enum class Type : Underlying { MEMBERS(PLATFORM_NAMED_ENUM_VALUE_) };                          \
  struct Type##Names {                                                                            \
    using E = Type;                                                                               \
    static constexpr ::Platform::Text::EnumMember<E> kMembers[] = {MEMBERS(PLATFORM_NAMED_ENUM_NAME_)}; \
  };                                                                                              \
  constexpr std::span<const ::Platform::Text::EnumMember<Type>> EnumMembersOf(Type) {             \
    return Type##Names::kMembers;                                                                 \
  }
#define PLATFORM_NAMED_ENUM_VALUE_(member, value) member = value,
#define PLATFORM_NAMED_ENUM_NAME_(member, value) \
  ::Platform::Text::EnumMember<E>{::Platform::Text::Detail::MemberName(#member), E::member},

namespace Platform::Text {

template <typename E>
struct EnumMember {
  std::string_view Name;
  E Value;
};

namespace Detail {

// A member spelled with a trailing '_' (a name that is a C++ keyword) is named without it.
constexpr std::string_view MemberName(std::string_view spelling) noexcept {
  return spelling.ends_with('_') ? spelling.substr(0, spelling.size() - 1) : spelling;
}

}  // namespace Detail

/// An enumeration takes part by declaring, beside itself, an overload
/// `constexpr std::span<const EnumMember<E>> EnumMembersOf(E)` listing its members in order;
/// PLATFORM_NAMED_ENUM declares both from one list.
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

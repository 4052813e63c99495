#pragma once

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Platform::Logging {

/// A value that is not a number, a boolean or a string (an identifier, a date, ...): captured as its text,
/// shown without quotes in messages and written as a JSON string.
struct ScalarText {
  std::string Text;
  bool operator==(const ScalarText&) const = default;
};

/// A captured property value. `std::monostate` is null.
using PropertyValue =
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, ScalarText>;

struct LogProperty {
  std::string Name;
  PropertyValue Value;
  bool operator==(const LogProperty&) const = default;
};

using PropertyList = std::vector<LogProperty>;

/// Captures an argument of a log call: booleans, integers, floating-point numbers and texts keep their
/// kind; an empty optional is null; anything else that {fmt} can format becomes a `ScalarText`.
template <typename T>
PropertyValue MakePropertyValue(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, PropertyValue>) {
    return value;
  } else if constexpr (std::is_same_v<V, ScalarText> || std::is_same_v<V, std::monostate>) {
    return value;
  } else if constexpr (std::is_same_v<V, std::nullptr_t>) {
    return std::monostate{};
  } else if constexpr (std::is_same_v<V, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V> && !std::is_same_v<V, char>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_integral_v<V> && std::is_unsigned_v<V>) {
    return static_cast<std::uint64_t>(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    if (!value.has_value()) return std::monostate{};
    return MakePropertyValue(*value);
  } else {
    return ScalarText{fmt::format("{}", value)};
  }
}

/// Renders a value the way a message shows it: strings in double quotes (inner quotes escaped with a
/// backslash) unless `format` holds 'l'; booleans as True/False; numbers with the formats D<n> (digits),
/// F<n> (fixed), N<n> (grouped), X (hexadecimal) and 0.00 patterns. With 'j' every value is written as
/// JSON (`WriteJsonValue`), except a string when 'l' is there too.
void RenderPropertyValue(const PropertyValue& value, std::string_view format, std::string& out);

/// Writes a value as JSON (NaN and infinities as strings, which JSON cannot hold as numbers).
void WriteJsonValue(const PropertyValue& value, std::string& out);

/// Writes `text` as a quoted JSON string: quotation mark, reverse solidus and control characters escaped,
/// everything else as it is.
void WriteJsonString(std::string_view text, std::string& out);

}  // namespace Platform::Logging

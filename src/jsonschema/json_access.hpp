#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"

/// The few reads the evaluator makes of the JSON document type, in one place.
namespace JsonSchema::Json {

using Value = Platform::Json::Value;

enum class Type { Null, Boolean, Number, String, Array, Object };

inline Type TypeOf(const Value& value) noexcept {
  switch (value.GetKind()) {
    case Platform::Json::Kind::Boolean:
      return Type::Boolean;
    case Platform::Json::Kind::Number:
      return Type::Number;
    case Platform::Json::Kind::String:
      return Type::String;
    case Platform::Json::Kind::Array:
      return Type::Array;
    case Platform::Json::Kind::Object:
      return Type::Object;
    default:
      return Type::Null;
  }
}

inline bool Bool(const Value& value) { return *value.IfBoolean(); }
inline bool IsInteger(const Value& value) { return value.IfNumber()->IsIntegral(); }
/// The nearest double; a magnitude beyond the range of a double is an infinity of its sign.
inline double Number(const Value& value) {
  const auto& number = *value.IfNumber();
  if (auto exact = number.ToDouble()) return *exact;
  return number.Text().starts_with('-') ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
}
inline std::string_view NumberText(const Value& value) { return value.IfNumber()->Text(); }
inline std::string_view String(const Value& value) { return *value.IfString(); }

/// Elements of an array or members of an object.
inline std::size_t Size(const Value& value) noexcept {
  if (const auto* array = value.IfArray()) return array->size();
  if (const auto* object = value.IfObject()) return object->Size();
  return 0;
}
inline const Value& At(const Value& array, std::size_t index) { return (*array.IfArray())[index]; }
inline std::string_view KeyAt(const Value& object, std::size_t index) { return (*object.IfObject())[index].Name; }
inline const Value& ValueAt(const Value& object, std::size_t index) { return (*object.IfObject())[index].Value; }
inline const Value* Find(const Value& object, std::string_view name) noexcept { return object.Find(name); }

/// JSON Schema equality: numbers by value, objects whatever their member order.
inline bool Equal(const Value& left, const Value& right) { return left == right; }

inline Value MakeString(std::string_view text) { return Value(std::string(text)); }
inline std::string ToText(const Value& value) {
  Platform::Json::WriteOptions options;
  options.maxDepth = 1024;
  return Platform::Json::Write(value, options);
}
inline std::string QuoteString(std::string_view text) {
  std::string out;
  Platform::Json::WriteString(text, out);
  return out;
}
inline Value Parse(std::string_view text) {
  Platform::Json::ParseOptions options;
  options.maxDepth = 256;
  return Platform::Json::Parse(text, options);
}

}  // namespace JsonSchema::Json

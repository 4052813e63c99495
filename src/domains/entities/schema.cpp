/*
 * Finds the node of a JSON Schema document that describes a payload path, and turns its declared
 * type into the value type of a key column. GetPropertyType relies on GetPropertyByPath for the
 * node and then reads "type", "format" and, for arrays, "items".
 */
#include "domains/entities/schema.hpp"

#include <optional>

#include "domains/entities/entity_key.hpp"
#include "domains/entities/path_segments.hpp"
#include "platform/errors/exceptions.hpp"

namespace Brastoke::Domains::Entities {
namespace {

using Platform::Json::Value;
using Shared::Domains::Entities::PropertyType;

// The "type" of a schema node when it is there; present but not a string is an error.
std::optional<std::string_view> FindType(const Value& node) {
  const Value* type = node.Find("type");
  if (type == nullptr) return std::nullopt;
  return type->AsString();
}

std::optional<PropertyType> StringFormatType(std::string_view format) {
  if (format == "date") return PropertyType::Date;
  if (format == "date-time") return PropertyType::DateTime;
  if (format == "uuid") return PropertyType::Guid;
  if (format == "ulid") return PropertyType::Ulid;
  return std::nullopt;
}

}  // namespace

const Value& Schema::GetPropertyByPath(const Value& node, std::string_view path) {
  // Stepping through an array uses up no segment: for "$.lines[*].sku", "lines" is found first,
  // then its "items" are entered with "sku" still to find. An array at the end of the path is
  // returned as it is.
  if (FindType(node) == "array") return GetPropertyByPath(node.At("items"), path);
  const Value& properties = node.At("properties");
  const Detail::PathHead head = Detail::SplitHead(path);
  std::string buffer;
  const Value& member = properties.At(Detail::MemberName(head.First, buffer));
  return head.Rest ? GetPropertyByPath(member, *head.Rest) : member;
}

PropertyType Schema::GetPropertyType(const EntityKey& key, std::size_t index) const {
  const Value& node = GetPropertyByPath(Definition, key.PropertyPathAt(index));
  std::string type = node.At("type").AsString();
  std::optional<std::string> format;
  if (const Value* formatValue = node.Find("format"); formatValue != nullptr && !formatValue->IsNull()) {
    format = formatValue->AsString();
  }
  if (format && type == "string") {
    // An unrecognised format is no error: a string with format "email" falls through to String.
    if (const auto formatType = StringFormatType(*format)) return *formatType;
  }
  if (type == "array") {
    const std::string& itemsType = node.At("items").At("type").AsString();
    // Integer arrays have a type of their own, while other arrays take the type of their items, so
    // an array of strings gives String. The format of the items is not read, and an array of
    // arrays is refused below.
    if (itemsType == "integer") return PropertyType::IntegerArray;
    type = itemsType;
  }
  if (type == "string") return PropertyType::String;
  if (type == "integer") return PropertyType::Integer;
  if (type == "number") return PropertyType::Number;
  if (type == "boolean") return PropertyType::Boolean;
  throw Platform::InvalidOperationException("Unsupported property type '" + type + "' with format '" +
                                            format.value_or("") + "' in the JSON structure.");
}

}  // namespace Brastoke::Domains::Entities

/*
 * Collects key values from a JSON payload by walking a path one segment at a time. Each recursive
 * call consumes one segment and appends to the same vector, which keeps the values in document
 * order.
 */
#include "domains/entities/entity_instance.hpp"

#include "domains/entities/path_segments.hpp"
#include "platform/errors/exceptions.hpp"

namespace Brastoke::Domains::Entities {

using Platform::Json::Value;

std::vector<KeyValue> EntityInstance::GetEntityValues(const Value& element, std::string_view path) {
  std::vector<KeyValue> values;
  GetEntityValues(element, path, values);
  return values;
}

void EntityInstance::GetEntityValues(const Value& element, std::string_view path,
                                     std::vector<KeyValue>& values) {
  const Detail::PathHead head = Detail::SplitHead(path);
  std::string buffer;
  const Value& member = element.At(Detail::MemberName(head.First, buffer));
  if (head.Rest) {
    // For "$.lines[*].sku" and lines holding skus "A" and "B", the rest "sku" is applied to each
    // item, giving "A", "B". An empty array adds nothing.
    if (head.StepsIntoArray()) {
      for (const Value& item : member.AsArray()) GetEntityValues(item, *head.Rest, values);
    } else {
      GetEntityValues(member, *head.Rest, values);
    }
    return;
  }
  if (const auto* items = member.IfArray()) {
    for (const Value& item : *items) values.push_back(GetElementValue(item));
  } else {
    values.push_back(GetElementValue(member));
  }
}

KeyValue EntityInstance::GetElementValue(const Value& element) {
  if (const auto* number = element.IfNumber()) {
    // A number too large for a double still yields an entry, so later values keep their positions.
    if (const auto value = number->ToDouble()) return *value;
    return std::monostate{};
  }
  if (const auto* text = element.IfString()) return *text;
  if (const auto* boolean = element.IfBoolean()) return *boolean;
  // Null, objects and arrays end here, including an array nested inside a spread one.
  throw Platform::InvalidOperationException(
      "Unsupported JsonElement ValueKind '" +
      std::string(Platform::Json::ValueKindName(element)) + "' in the JSON structure.");
}

}  // namespace Brastoke::Domains::Entities

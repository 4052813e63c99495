/*
 * Converts optional UUIDs between parsed JSON values and JSON text, with an absent value standing
 * for null both ways.
 */
#include "shared/infrastructure/converters/json_nullable_guid_converter.hpp"

#include "platform/errors/exceptions.hpp"

namespace Brastoke::Shared::Infrastructure::Converters {

std::optional<Platform::Uuid> JsonNullableGuidConverter::Read(const Platform::Json::Value& token) {
  if (token.IsNull() || token.IsUndefined()) return std::nullopt;
  const auto* text = token.IfString();
  if (text == nullptr) {
    throw Platform::InvalidOperationException("a UUID must be a JSON string or null, not " +
                                              std::string(Platform::Json::KindName(token.GetKind())));
  }
  // Tested before Parse, so that an empty string counts as no value instead of as a malformed
  // UUID.
  if (text->empty()) return std::nullopt;
  return Platform::Uuid::Parse(*text);
}

void JsonNullableGuidConverter::Write(const std::optional<Platform::Uuid>& value, std::string& out) {
  if (!value) {
    out.append("null");
    return;
  }
  char text[Platform::Uuid::kTextLength];
  value->FormatTo(text);
  out.push_back('"');
  // The size is passed along, so the buffer needs no terminating zero.
  out.append(text, sizeof text);
  out.push_back('"');
}

}  // namespace Brastoke::Shared::Infrastructure::Converters

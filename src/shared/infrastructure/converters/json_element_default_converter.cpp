/*
 * Maps null to undefined on reading and undefined to an empty object on writing, so a null that is
 * read and written back comes out as {}.
 */
#include "shared/infrastructure/converters/json_element_default_converter.hpp"

#include "platform/json/writer.hpp"

namespace Brastoke::Shared::Infrastructure::Converters {

Platform::Json::Value JsonElementDefaultConverter::Read(Platform::Json::Value token) {
  if (token.IsNull()) return {};
  return token;
}

void JsonElementDefaultConverter::Write(const Platform::Json::Value& value, std::string& out) {
  if (value.IsUndefined()) {
    out.append("{}");
  } else {
    Platform::Json::Write(value, out);
  }
}

}  // namespace Brastoke::Shared::Infrastructure::Converters

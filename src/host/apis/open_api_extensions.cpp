/*
 * Writes extension values as JSON by recursion: arrays and objects pass the writer and the version
 * down to their children, and strings end the descent.
 */
#include "host/apis/open_api_extensions.hpp"

namespace Brastoke::Api::Apis {

using Platform::OpenApi::JsonWriter;
using Platform::OpenApi::SpecVersion;

void OpenApiStringExtension::Write(JsonWriter& writer, SpecVersion) const {
  writer.WriteString(value_);
}

void OpenApiArrayExtension::Write(JsonWriter& writer, SpecVersion version) const {
  writer.WriteStartArray();
  for (const auto& item : items_) item->Write(writer, version);
  writer.WriteEndArray();
}

// Takes ownership of the value and returns this object so that calls can be chained. Write
// dereferences each value, so null must not be added.
OpenApiObjectExtension& OpenApiObjectExtension::Add(std::string name,
                                                    std::unique_ptr<Platform::OpenApi::IExtension> value) {
  entries_.emplace_back(std::move(name), std::move(value));
  return *this;
}

void OpenApiObjectExtension::Write(JsonWriter& writer, SpecVersion version) const {
  writer.WriteStartObject();
  for (const auto& [name, value] : entries_) {
    writer.WritePropertyName(name);
    value->Write(writer, version);
  }
  writer.WriteEndObject();
}

}  // namespace Brastoke::Api::Apis

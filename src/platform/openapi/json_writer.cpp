#include "platform/openapi/json_writer.hpp"

#include <utility>

#include "platform/json/writer.hpp"

namespace Platform::OpenApi {

void JsonWriter::BeginValue() {
  if (afterPropertyName_) {
    afterPropertyName_ = false;
    return;
  }
  if (hasElements_.empty()) return;
  if (hasElements_.back()) out_ += ',';
  hasElements_.back() = true;
}

void JsonWriter::Open(char bracket) {
  BeginValue();
  out_ += bracket;
  hasElements_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  hasElements_.pop_back();
  out_ += bracket;
}

void JsonWriter::WriteStartObject() {
  Open('{');
}

void JsonWriter::WriteEndObject() {
  Close('}');
}

void JsonWriter::WriteStartArray() {
  Open('[');
}

void JsonWriter::WriteEndArray() {
  Close(']');
}

void JsonWriter::WritePropertyName(std::string_view name) {
  BeginValue();
  Json::WriteString(name, out_);
  out_ += ':';
  afterPropertyName_ = true;
}

void JsonWriter::WriteString(std::string_view value) {
  BeginValue();
  Json::WriteString(value, out_);
}

void JsonWriter::WriteBoolean(bool value) {
  BeginValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::WriteNull() {
  BeginValue();
  out_ += "null";
}

void JsonWriter::WriteJson(const Json::Value& value) {
  BeginValue();
  Json::Write(value, out_);
}

std::string JsonWriter::TakeText() noexcept {
  hasElements_.clear();
  afterPropertyName_ = false;
  return std::exchange(out_, std::string());
}

}  // namespace Platform::OpenApi

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.hpp"

namespace Platform::OpenApi {

/// Writes compact JSON text token by token, the way the document model and its extensions serialise
/// themselves: separators are placed by the writer, strings and values are written by Platform::Json.
/// Calls must form one well-nested value; the writer does not check the grammar.
class JsonWriter {
 public:
  void WriteStartObject();
  void WriteEndObject();
  void WriteStartArray();
  void WriteEndArray();
  void WritePropertyName(std::string_view name);
  void WriteString(std::string_view value);
  void WriteBoolean(bool value);
  void WriteNull();
  /// A whole JSON value (throws `InvalidOperationException` for an undefined one).
  void WriteJson(const Json::Value& value);

  /// The text written so far.
  const std::string& Text() const noexcept { return out_; }
  /// Hands over the text written; the writer is left empty.
  std::string TakeText() noexcept;

 private:
  void BeginValue();
  void Open(char bracket);
  void Close(char bracket);

  std::string out_;
  // One entry per open array or object: whether an element has been written in it.
  std::vector<bool> hasElements_;
  bool afterPropertyName_ = false;
};

}  // namespace Platform::OpenApi

#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/openapi/open_api_document.hpp"

namespace Brastoke::Api::Apis {

/// One text, written as a JSON string.
class OpenApiStringExtension : public Platform::OpenApi::IExtension {
 public:
  explicit OpenApiStringExtension(std::string value) : value_(std::move(value)) {}
  void Write(Platform::OpenApi::JsonWriter& writer, Platform::OpenApi::SpecVersion version) const override;

 private:
  std::string value_;
};

/// A list of extension values, written as a JSON array in order.
class OpenApiArrayExtension : public Platform::OpenApi::IExtension {
 public:
  explicit OpenApiArrayExtension(std::vector<std::unique_ptr<Platform::OpenApi::IExtension>> items)
      : items_(std::move(items)) {}
  void Write(Platform::OpenApi::JsonWriter& writer, Platform::OpenApi::SpecVersion version) const override;

 private:
  std::vector<std::unique_ptr<Platform::OpenApi::IExtension>> items_;
};

/// Named extension values, written as a JSON object in insertion order.
class OpenApiObjectExtension : public Platform::OpenApi::IExtension {
 public:
  OpenApiObjectExtension& Add(std::string name, std::unique_ptr<Platform::OpenApi::IExtension> value);
  void Write(Platform::OpenApi::JsonWriter& writer, Platform::OpenApi::SpecVersion version) const override;

 private:
  Platform::OpenApi::Extensions entries_;
};

}  // namespace Brastoke::Api::Apis

#pragma once

#include <string>
#include <string_view>

#include "platform/errors/exceptions.hpp"

namespace JsonSchema {

/// A schema document that cannot be compiled; `SchemaLocation` names the offending subschema.
class InvalidSchemaException : public Platform::FormatException {
 public:
  InvalidSchemaException(std::string schemaLocation, const std::string& message)
      : Platform::FormatException(message + " at " + schemaLocation), schemaLocation_(std::move(schemaLocation)) {}
  const std::string& SchemaLocation() const noexcept { return schemaLocation_; }
  std::string_view TypeName() const noexcept override { return "InvalidSchemaException"; }

 private:
  std::string schemaLocation_;
};

/// A "$ref" or "$dynamicRef" whose target is neither in the schema nor in the registry.
class UnresolvedReferenceException : public Platform::Exception {
 public:
  UnresolvedReferenceException(std::string uri, std::string schemaLocation)
      : Platform::Exception("Could not resolve reference \"" + uri + "\" at " + schemaLocation),
        uri_(std::move(uri)),
        schemaLocation_(std::move(schemaLocation)) {}
  const std::string& Uri() const noexcept { return uri_; }
  const std::string& SchemaLocation() const noexcept { return schemaLocation_; }
  std::string_view TypeName() const noexcept override { return "UnresolvedReferenceException"; }

 private:
  std::string uri_;
  std::string schemaLocation_;
};

/// An evaluation that cannot end: a reference cycle at one instance location, or nesting beyond the limit.
class EvaluationException : public Platform::Exception {
 public:
  EvaluationException(const std::string& message, std::string schemaLocation)
      : Platform::Exception(message + " at " + schemaLocation), schemaLocation_(std::move(schemaLocation)) {}
  const std::string& SchemaLocation() const noexcept { return schemaLocation_; }
  std::string_view TypeName() const noexcept override { return "EvaluationException"; }

 private:
  std::string schemaLocation_;
};

}  // namespace JsonSchema

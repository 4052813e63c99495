#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "jsonschema/evaluation_results.hpp"
#include "platform/json/value.hpp"

namespace JsonSchema {

class Registry;
struct EvaluationOptions;

namespace Detail {
struct Compiled;
}

struct CompileOptions {
  /// Where the document was found: the base URI when it has no "$id", and a second name for its root.
  std::string retrievalUri;
  /// Where a meta-schema named by "$schema" is looked up for its "$vocabulary".
  const Registry* metaSchemas = nullptr;
  /// The "$schema" assumed when the document names none (2020-12 when empty).
  std::string defaultMetaSchema;
};

/// A schema document compiled once into an immutable tree of keyword nodes. Cheap to copy.
/// The dialect comes from "$schema": draft-07 for the draft-07 and earlier meta-schemas, otherwise 2020-12;
/// a meta-schema that declares "$vocabulary" restricts the keywords to its vocabularies.
class Schema {
 public:
  static constexpr std::string_view kDefaultBaseUri = "urn:veltrane:schema";

  static Schema FromJson(const Platform::Json::Value& document, const CompileOptions& options = {});
  static Schema FromText(std::string_view text, const CompileOptions& options = {});

  /// The absolute URI of the root resource ("$id", or a fixed default when there is none).
  const std::string& BaseUri() const;

  /// An invalid instance is a result; an unresolvable reference or an endless evaluation throws.
  EvaluationResults Evaluate(const Platform::Json::Value& instance, const EvaluationOptions& options) const;

  const std::shared_ptr<const Detail::Compiled>& Compiled() const noexcept { return compiled_; }

 private:
  explicit Schema(std::shared_ptr<const Detail::Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Detail::Compiled> compiled_;
};

}  // namespace JsonSchema

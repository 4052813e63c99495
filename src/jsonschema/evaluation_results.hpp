#pragma once

#include <string>
#include <utility>
#include <vector>

namespace JsonSchema {

namespace Detail {
class Evaluator;
}

/// One output unit: the outcome of one subschema at one instance location, with the units of the
/// subschemas evaluated beneath it (hierarchical output). Locations are JSON Pointers (RFC 6901);
/// the schema location is an absolute URI whose fragment is a JSON Pointer.
class EvaluationResults {
 public:
  using KeywordMessage = std::pair<std::string, std::string>;

  bool IsValid() const noexcept { return valid_; }
  const std::string& EvaluationPath() const noexcept { return evaluationPath_; }
  const std::string& SchemaLocation() const noexcept { return schemaLocation_; }
  const std::string& InstanceLocation() const noexcept { return instanceLocation_; }
  /// The messages of the keywords of this subschema that failed, in evaluation order.
  const std::vector<KeywordMessage>& Errors() const noexcept { return errors_; }
  const std::vector<EvaluationResults>& Details() const noexcept { return details_; }
  bool HasDetails() const noexcept { return !details_.empty(); }

 private:
  friend class Detail::Evaluator;

  bool valid_ = true;
  std::string evaluationPath_;
  std::string schemaLocation_;
  std::string instanceLocation_;
  std::vector<KeywordMessage> errors_;
  std::vector<EvaluationResults> details_;
};

}  // namespace JsonSchema

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace JsonSchema {

namespace Detail {
class Evaluator;
class TextArena;
}  // namespace Detail

/// One output unit: the outcome of one subschema at one instance location, with the units of the
/// subschemas evaluated beneath it (hierarchical output). Locations are JSON Pointers (RFC 6901);
/// the schema location is an absolute URI whose fragment is a JSON Pointer. The location texts live in
/// storage shared by every unit of one evaluation, so a unit stays usable when copied out of its tree.
class EvaluationResults {
 public:
  using KeywordMessage = std::pair<std::string, std::string>;

  bool IsValid() const noexcept { return valid_; }
  std::string_view EvaluationPath() const noexcept { return evaluationPath_; }
  std::string_view SchemaLocation() const noexcept { return schemaLocation_; }
  std::string_view InstanceLocation() const noexcept { return instanceLocation_; }
  /// The messages of the keywords of this subschema that failed, in evaluation order.
  const std::vector<KeywordMessage>& Errors() const noexcept { return errors_; }
  const std::vector<EvaluationResults>& Details() const noexcept { return details_; }
  bool HasDetails() const noexcept { return !details_.empty(); }

 private:
  friend class Detail::Evaluator;

  bool valid_ = true;
  std::string_view evaluationPath_;
  std::string_view schemaLocation_;
  std::string_view instanceLocation_;
  std::shared_ptr<const Detail::TextArena> texts_;
  std::vector<KeywordMessage> errors_;
  std::vector<EvaluationResults> details_;
};

}  // namespace JsonSchema

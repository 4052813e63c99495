#pragma once

#include <cstdint>
#include <memory>
#include <span>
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
/// the schema location is an absolute URI whose fragment is a JSON Pointer. The texts (locations, keywords,
/// messages) live in storage shared by every unit of one evaluation, each distinct text once, so a unit
/// stays usable when copied out of its tree.
class EvaluationResults {
 public:
  using KeywordMessage = std::pair<std::string_view, std::string_view>;

  bool IsValid() const noexcept { return valid_; }
  std::string_view EvaluationPath() const noexcept { return evaluationPath_; }
  std::string_view SchemaLocation() const noexcept { return schemaLocation_; }
  std::string_view InstanceLocation() const noexcept { return instanceLocation_; }
  /// The messages of the keywords of this subschema that failed, in evaluation order.
  std::span<const KeywordMessage> Errors() const noexcept { return {errors_, errorCount_}; }
  const std::vector<EvaluationResults>& Details() const noexcept { return details_; }
  bool HasDetails() const noexcept { return !details_.empty(); }

 private:
  friend class Detail::Evaluator;

  std::string_view evaluationPath_;
  std::string_view schemaLocation_;
  std::string_view instanceLocation_;
  const KeywordMessage* errors_ = nullptr;
  std::uint32_t errorCount_ = 0;
  bool valid_ = true;
  std::shared_ptr<const Detail::TextArena> texts_;
  std::vector<EvaluationResults> details_;
};

}  // namespace JsonSchema

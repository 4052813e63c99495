#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jsonschema/compiled.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/evaluation_results.hpp"

namespace JsonSchema::Detail {

class Pattern;

/// One step of a location: nothing, a member name or an array index.
struct Step {
  enum class Kind : std::uint8_t { None, Name, Index };
  Kind kind = Kind::None;
  std::string_view name;
  std::size_t index = 0;

  static Step None() { return {}; }
  static Step Name(std::string_view name) { return {Kind::Name, name, 0}; }
  static Step Index(std::size_t index) { return {Kind::Index, {}, index}; }
};

/// What one evaluation's output units point into: append-only texts and error lists, and the compiled
/// documents whose node locations serve as schema locations.
class TextArena {
 public:
  /// `prefix` followed by "/<token>" for each step that is not None (names escaped as JSON Pointer tokens).
  std::string_view Concat(std::string_view prefix, Step first, Step second = Step::None());
  std::string_view Copy(std::string_view text) { return Concat(text, Step::None()); }
  const EvaluationResults::KeywordMessage* Copy(std::span<const EvaluationResults::KeywordMessage> errors);
  void Keep(std::shared_ptr<const Compiled> document) { documents_.push_back(std::move(document)); }
  /// What the blocks hold, for the bound on an evaluation's output.
  std::size_t Bytes() const noexcept { return bytes_; }

 private:
  static constexpr std::size_t kBlockSize = 4096;
  char* Allocate(std::size_t size, std::size_t alignment = 1);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t bytes_ = 0;
  std::vector<std::shared_ptr<const Compiled>> documents_;
};

/// The walk over a compiled tree for one instance. Output units are built only when collecting;
/// otherwise the first failure ends the walk.
class Evaluator {
 public:
  static constexpr std::size_t kMaxDepth = 400;
  /// PCRE2 match-limit units that the searches of one evaluation may spend together: about fifty
  /// times what one search may, a few hundred milliseconds of backtracking at most.
  static constexpr std::uint64_t kRegexBudget = 50'000'000;
  /// Steps that one evaluation may take: a subschema applied, a keyword evaluated, a value of "enum" or a
  /// name of "required" looked for. Payloads within the body limit need far fewer (a 30 MB array of
  /// one-digit items against "items" about thirty million); the budget bounds what a schema of exponential
  /// fan-out, or a large "enum" met by many items, can cost to a few seconds of CPU.
  static constexpr std::uint64_t kStepBudget = 100'000'000;
  /// Bytes that the output units of one evaluation may hold together (units, texts and error lists):
  /// some 700,000 units, where an instance with millions of failing items would otherwise cost gigabytes.
  static constexpr std::size_t kOutputBound = 100'000'000;

  Evaluator(const std::shared_ptr<const Compiled>& root, const EvaluationOptions& options, bool collecting);

  EvaluationResults Run(const Json::Value& instance);

  bool Collecting() const noexcept { return collecting_; }
  bool AssertsFormat(bool vocabularyAsserts) const noexcept { return vocabularyAsserts || assertFormat_; }

  /// Applies `node` as the subschema at `keyword`[/`step`] of the current schema, at `instanceStep` below the
  /// current instance location.
  bool Apply(const Node& node, const Json::Value& instance, std::string_view keyword, Step step,
             Step instanceStep, Evaluated* evaluated) {
    if (!collecting_) return EvaluateNode(node, instance, evaluated);
    return ApplyCollecting(node, instance, keyword, step, instanceStep, evaluated);
  }
  /// `mayRevisit` is false for references that compile-time analysis shows cannot take part in a cycle.
  bool FollowReference(const Node& target, const Json::Value& instance, std::string_view keyword,
                       Evaluated* evaluated, bool mayRevisit);

  template <typename MessageFn>
  bool Fail(std::string_view keyword, MessageFn&& message) {
    if (collecting_) AddError(keyword, message());
    return false;
  }

  /// Whether `pattern` (its text `source`, of `keyword`) matches in `text`. The searches of one
  /// evaluation share a budget of regular-expression work, so that no payload costs more than a
  /// bounded amount of CPU however many values meet a backtracking pattern; a search that exceeds the
  /// per-search limit, or the budget, ends the evaluation with an EvaluationException naming the
  /// pattern: an unknown answer is never reported as "does not match".
  bool Matches(const Pattern& pattern, std::string_view text, std::string_view source, std::string_view keyword);

  /// Charges `steps` to the evaluation's budget; past it, an EvaluationException at `keyword`.
  void Charge(std::uint64_t steps, std::string_view keyword) {
    if (steps > stepsLeft_) ThrowOverStepBudget(KeywordLocation(keyword));
    stepsLeft_ -= steps;
  }

  /// The schema location of `keyword` in the subschema being evaluated, for errors that end the evaluation.
  std::string KeywordLocation(std::string_view keyword) const;

  /// Room for `count` more units beneath the current one, when collecting: a large array then costs
  /// its units once, not the doubled buffers of a growing vector.
  void ExpectUnits(std::size_t count);

  /// Failed units of a combinator that succeeded are dropped: they are not the reason of any failure.
  std::size_t Mark() const noexcept;
  void DropInvalidSince(std::size_t mark);

  const Node& Resolve(const std::string& locationKey, const std::string& uri, const std::string& from);
  const Node& ResolveDynamic(const Node& target, std::string_view anchor) const;

 private:
  bool ApplyCollecting(const Node& node, const Json::Value& instance, std::string_view keyword, Step step,
                       Step instanceStep, Evaluated* evaluated);
  bool EvaluateNode(const Node& node, const Json::Value& instance, Evaluated* evaluated);
  [[gnu::noinline]] bool EvaluateInOwnScope(const Node& node, const Json::Value& instance,
                                            Evaluated* evaluated);
  // Inlined: a level of subschemas applied in place then costs one call of EvaluateKeywords, not three
  // (a fifth of the cost of a reference followed in place).
  [[gnu::always_inline]] bool TakesChain(const Node& node) const noexcept;
  [[gnu::always_inline]] bool EvaluateChain(const Node& node, const Json::Value& instance, std::uint8_t type,
                                            Evaluated* evaluated);
  /// `type` is the instance's bit of `TypeBit`, worked out once for the subschemas applied to one instance.
  bool EvaluateKeywords(const Node& node, const Json::Value& instance, std::uint8_t type, Evaluated* evaluated);
  [[gnu::always_inline]] bool EvaluateAllOf(const std::vector<const Node*>& subschemas, const Json::Value& instance,
                                            std::uint8_t type, Evaluated* evaluated);
  void AddError(std::string_view keyword, std::string message);
  /// Each distinct message and keyword of the output is stored once.
  std::string_view Intern(std::string_view text);
  /// Siblings share their evaluation path (the items of an array under "items", say): a path already made
  /// from the same parent text, keyword and step is found by their addresses, without hashing texts.
  std::string_view EvaluationPathOf(std::string_view parent, std::string_view keyword, Step step);
  /// Moves the errors added since `from` (the unit's own: its subschemas' went to their units) to the unit.
  void SealErrors(EvaluationResults& unit, std::size_t from);
  std::size_t OutputBytes() const noexcept;
  [[noreturn]] static void ThrowOverOutputBound(std::string location);
  [[noreturn]] static void ThrowOverStepBudget(std::string location);

  const std::shared_ptr<const Compiled>& document_;
  const Compiled& root_;
  const Registry& registry_;
  bool keepsRegistry_ = false;
  bool collecting_;
  bool assertFormat_;
  std::size_t depth_ = 0;
  std::uint64_t regexBudget_;
  std::uint64_t stepsLeft_ = kStepBudget;
  const Node* node_ = nullptr;
  /// The dynamic scope and the references being followed, as frames on the call stack (innermost first).
  struct ScopeFrame {
    const Resource* resource;
    const ScopeFrame* outer;
  };
  struct ReferenceFrame {
    const Node* target;
    const Json::Value* instance;
    const ReferenceFrame* outer;
  };
  const ScopeFrame* scope_ = nullptr;
  const ReferenceFrame* references_ = nullptr;
  EvaluationResults* current_ = nullptr;
  std::shared_ptr<TextArena> texts_;
  std::unordered_set<std::string_view> interned_;
  struct MadePath {
    std::string_view parent;
    std::string_view keyword;
    Step step;
    std::string_view path;
  };
  std::array<MadePath, 64> madePaths_{};
  std::vector<EvaluationResults::KeywordMessage> pendingErrors_;
  std::size_t units_ = 0;
};

std::string EscapePointerToken(std::string_view token);
void AppendEscapedPointerToken(std::string& out, std::string_view token);

}  // namespace JsonSchema::Detail

/*
 * Declares one class per keyword, or per group of keywords that must be evaluated together, each
 * overriding Evaluate. Objects take their parts on construction and Evaluate is const;
 * ReferenceKeyword alone is completed later, through Link and SetMayRevisit. Schema nodes and the
 * values of enum and const are held by plain pointers and not freed here, so what they point to
 * must outlive the keyword. Classes whose subschemas apply to the same instance, not to a part of
 * it, also override AppendInPlaceSubschemas. The type bits shared by these classes let a keyword
 * state in one byte which instances concern it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "jsonschema/compiled.hpp"
#include "jsonschema/pattern.hpp"

namespace JsonSchema::Detail {

// One bit per type, so a set of types fits in a byte and membership is a single AND. Integer and
// number are separate bits, and an instance carries just one of them.
enum TypeBit : std::uint8_t {
  kNullBit = 1,
  kBooleanBit = 2,
  kIntegerBit = 4,
  kNumberBit = 8,
  kStringBit = 16,
  kArrayBit = 32,
  kObjectBit = 64,
};
// Covers every numeric instance: 4 | 8 = 12. Either bit alone would miss whole numbers or
// fractions.
inline constexpr std::uint8_t kNumericBits = kIntegerBit | kNumberBit;
std::uint8_t TypeBitFromName(std::string_view name);

// Gives exactly one bit, never a combination.
inline std::uint8_t TypeBitOf(const Json::Value& instance) {
  switch (Json::TypeOf(instance)) {
    case Json::Type::Null:
      return kNullBit;
    case Json::Type::Boolean:
      return kBooleanBit;
    case Json::Type::Number:
      // A whole number gets kIntegerBit without kNumberBit, so a mask meant to accept all numbers
      // has to include both.
      return Json::IsInteger(instance) ? kIntegerBit : kNumberBit;
    case Json::Type::String:
      return kStringBit;
    case Json::Type::Array:
      return kArrayBit;
    case Json::Type::Object:
      return kObjectBit;
  }
  // The cases above cover every enumerator; this gives the function a value on the path after the
  // switch.
  return kNullBit;
}


// Hands no type mask to the base, unlike the keywords tied to one type, because it must see
// instances of all types.
class TypeKeyword final : public Keyword {
 public:
  /// `named` holds the bit of each type name in the order the schema gives them.
  TypeKeyword(std::uint8_t mask, std::vector<std::uint8_t> named)
      : Keyword("type"), mask_(mask), named_(std::move(named)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  std::string Expected() const;

  // The union of the accepted bits, the only thing the check itself uses.
  std::uint8_t mask_;
  // Used for the failure message alone. An entry may hold two bits, as "number" does.
  std::vector<std::uint8_t> named_;
};

// Compares the instance with each listed value in turn until one is equal.
class EnumKeyword final : public Keyword {
 public:
  explicit EnumKeyword(const Json::Value* values) : Keyword("enum"), values_(values) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // Must point to an array, as its elements are read by index. It is not owned.
  const Json::Value* values_;
};

class ConstKeyword final : public Keyword {
 public:
  explicit ConstKeyword(const Json::Value* value) : Keyword("const"), value_(value) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // Not owned; any kind of JSON value will do.
  const Json::Value* value_;
};

enum class Bound : std::uint8_t { Minimum, Maximum, ExclusiveMinimum, ExclusiveMaximum };

class NumberBoundKeyword final : public Keyword {
 public:
  // `name` is what failures are reported under and `bound` is what gets checked. They are passed
  // separately and must agree.
  NumberBoundKeyword(std::string_view name, Bound bound, Platform::Json::Number limit)
      : Keyword(name, kNumericBits), bound_(bound), limit_(std::move(limit)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  Bound bound_;
  // Kept as a JSON number, not a double, so the comparison stays exact and the message can repeat
  // the schema's own text.
  Platform::Json::Number limit_;
};

class MultipleOfKeyword final : public Keyword {
 public:
  explicit MultipleOfKeyword(Platform::Json::Number divisor)
      : Keyword("multipleOf", kNumericBits), divisor_(std::move(divisor)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // Kept in decimal form because the divisibility test works on exact values.
  Platform::Json::Number divisor_;
};

/// minLength/maxLength, minItems/maxItems, minProperties/maxProperties.
class CountBoundKeyword final : public Keyword {
 public:
  // For a minLength of 3 the arguments are "minLength", kStringBit, true and 3. The mask goes to
  // the base and is also stored, since Evaluate uses it to choose what to count.
  CountBoundKeyword(std::string_view name, std::uint8_t appliesTo, bool isMinimum, std::uint64_t limit)
      : Keyword(name, appliesTo), appliesTo_(appliesTo), isMinimum_(isMinimum), limit_(limit) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  std::uint8_t appliesTo_;
  bool isMinimum_;
  // Inclusive, and counted in characters, items or properties depending on the type.
  std::uint64_t limit_;
};

class PatternKeyword final : public Keyword {
 public:
  PatternKeyword(std::shared_ptr<const Pattern> pattern, std::string source)
      : Keyword("pattern", kStringBit), pattern_(std::move(pattern)), source_(std::move(source)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // Shared ownership, so the compiled pattern stays alive as long as any keyword uses it.
  std::shared_ptr<const Pattern> pattern_;
  // The pattern as text, for the failure message and for the evaluator when it runs the match.
  std::string source_;
};

class FormatKeyword final : public Keyword {
 public:
  FormatKeyword(std::string format, bool vocabularyAsserts)
      : Keyword("format", kStringBit), format_(std::move(format)), vocabularyAsserts_(vocabularyAsserts) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  std::string format_;
  // Passed to the evaluator, which has the final say on whether a bad format is a failure.
  bool vocabularyAsserts_;
};

// Holds no flag: Evaluate checks for duplicates whenever it is called, so no object should be made
// for a value of false.
class UniqueItemsKeyword final : public Keyword {
 public:
  UniqueItemsKeyword() : Keyword("uniqueItems", kArrayBit) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
};

class RequiredKeyword final : public Keyword {
 public:
  explicit RequiredKeyword(std::vector<std::string> names)
      : Keyword("required", kObjectBit), names_(std::move(names)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // The order does not affect the result, but it sets the order in the message, and the search is
  // quickest when it follows the instance's members.
  std::vector<std::string> names_;
};

/// dependentRequired, and the array form of draft-07's dependencies.
class DependentRequiredKeyword final : public Keyword {
 public:
  using Dependencies = std::vector<std::pair<std::string, std::vector<std::string>>>;
  DependentRequiredKeyword(std::string_view name, Dependencies dependencies)
      : Keyword(name, kObjectBit), dependencies_(std::move(dependencies)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // Each entry pairs a triggering property with the names required beside it. A vector keeps
  // failures in a fixed order.
  Dependencies dependencies_;
};

/// dependentSchemas, and the schema form of draft-07's dependencies.
class DependentSchemasKeyword final : public Keyword {
 public:
  using Dependencies = std::vector<std::pair<std::string, const Node*>>;
  DependentSchemasKeyword(std::string_view name, Dependencies dependencies)
      : Keyword(name, kObjectBit), dependencies_(std::move(dependencies)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
  void AppendInPlaceSubschemas(std::vector<const Node*>& out) const override;

 private:
  // Each entry pairs a triggering property with the schema that the whole object must then meet.
  Dependencies dependencies_;
};

// Says how many branches must match: all, at least one, or exactly one.
enum class Combinator : std::uint8_t { AllOf, AnyOf, OneOf };

class CombinatorKeyword final : public Keyword {
 public:
  CombinatorKeyword(std::string_view name, Combinator kind, std::vector<const Node*> branches)
      : Keyword(name), kind_(kind), branches_(std::move(branches)) {
    // Gives the base the address of this object's own list. It is done in the body, once branches_
    // has been built, and the list has to stay in place while the base uses it.
    if (kind_ == Combinator::AllOf) SetAllOfSubschemas(&branches_);
  }
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
  void AppendInPlaceSubschemas(std::vector<const Node*>& out) const override;

 private:
  // Stops at the first failing branch unless results are collected.
  bool EvaluateAll(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const;
  // Serves anyOf and oneOf by counting the branches that match.
  bool EvaluateAlternatives(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const;

  Combinator kind_;
  std::vector<const Node*> branches_;
};

// Passes when its subschema fails, and adds nothing to the evaluated members and items.
class NotKeyword final : public Keyword {
 public:
  explicit NotKeyword(const Node* schema) : Keyword("not"), schema_(schema) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
  void AppendInPlaceSubschemas(std::vector<const Node*>& out) const override;

 private:
  const Node* schema_;
};

// Stands for if, then and else together, since neither branch can be chosen without the result of
// the condition.
class ConditionalKeyword final : public Keyword {
 public:
  ConditionalKeyword(const Node* condition, const Node* then, const Node* otherwise)
      : Keyword("if"), condition_(condition), then_(then), otherwise_(otherwise) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
  void AppendInPlaceSubschemas(std::vector<const Node*>& out) const override;

 private:
  // Must not be null, as it is applied to every instance.
  const Node* condition_;
  // May be null, as may `otherwise_`; the instance then passes when that branch is chosen.
  const Node* then_;
  const Node* otherwise_;
};

/// properties, patternProperties and additionalProperties of one schema, in one pass over the members.
class PropertiesKeyword final : public Keyword {
 public:
  // The compiled pattern does the matching, while its source text names the step in the schema
  // location.
  struct PatternSchema {
    std::shared_ptr<const Pattern> pattern;
    std::string source;
    const Node* schema;
  };
  PropertiesKeyword(std::vector<std::pair<std::string, const Node*>> properties, std::vector<PatternSchema> patterns,
                    const Node* additional);
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  /// The entry of the member `name`: its schema, and the name as the schema holds it, which outlives
  /// the instance and lets sibling output units share their evaluation path.
  const std::pair<std::string, const Node*>* FindProperty(std::string_view name, std::size_t& next) const;
  // The fallback when the expected next entry does not fit: a scan of a small list, a binary
  // search in `sorted_` for a larger one. A hit moves `next` past the entry found.
  const std::pair<std::string, const Node*>* FindPropertyOutOfOrder(std::string_view name,
                                                                    std::size_t& next) const;

  // In schema order, which the in-order lookup relies on. `sorted_` refers to these entries by
  // index and to their strings by view.
  std::vector<std::pair<std::string, const Node*>> properties_;
  /// Property names in byte order with their index, for objects too large to scan.
  std::vector<std::pair<std::string_view, std::size_t>> sorted_;
  std::vector<PatternSchema> patterns_;
  // Null when members that match nothing else are unrestricted.
  const Node* additional_;
};

// Applies its schema to each member name as a string value; the member values play no part.
class PropertyNamesKeyword final : public Keyword {
 public:
  explicit PropertyNamesKeyword(const Node* schema) : Keyword("propertyNames", kObjectBit), schema_(schema) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  const Node* schema_;
};

/// prefixItems and items (2020-12), or array-form items and additionalItems (draft-07), or items alone.
class ItemsKeyword final : public Keyword {
 public:
  // The base initialiser reads `prefix` before it is moved into the member. With an empty prefix
  // the keyword goes by restName, otherwise by prefixName.
  ItemsKeyword(std::string_view prefixName, std::vector<const Node*> prefix, std::string_view restName,
               const Node* rest)
      : Keyword(prefix.empty() ? restName : prefixName, kArrayBit),
        prefixName_(prefixName),
        prefix_(std::move(prefix)),
        restName_(restName),
        rest_(rest) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  // A view, like restName_, so the text behind it must outlive the keyword.
  std::string_view prefixName_;
  // The schema at index i applies to item i; items beyond the end go to `rest_`.
  std::vector<const Node*> prefix_;
  std::string_view restName_;
  // Null leaves the items after the prefix unconstrained and unevaluated.
  const Node* rest_;
};

class ContainsKeyword final : public Keyword {
 public:
  ContainsKeyword(const Node* schema, std::optional<std::uint64_t> minimum,
                  std::optional<std::uint64_t> maximum)
      : Keyword("contains", kArrayBit), schema_(schema), minimum_(minimum), maximum_(maximum) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  const Node* schema_;
  // Left empty when not given, instead of being stored as 1: both require one match, but a failure
  // is reported under "contains" in the first case and "minContains" in the second.
  std::optional<std::uint64_t> minimum_;
  // When empty, counting can end as soon as the minimum is reached, provided nothing else needs
  // the remaining items.
  std::optional<std::uint64_t> maximum_;
};

// Applies its schema to the members no earlier keyword has marked, so Evaluate needs a filled
// record, not null, for an object.
class UnevaluatedPropertiesKeyword final : public Keyword {
 public:
  explicit UnevaluatedPropertiesKeyword(const Node* schema)
      : Keyword("unevaluatedProperties", kObjectBit), schema_(schema) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  const Node* schema_;
};

// Does for array items what UnevaluatedPropertiesKeyword does for members, under the same
// condition on the record.
class UnevaluatedItemsKeyword final : public Keyword {
 public:
  explicit UnevaluatedItemsKeyword(const Node* schema)
      : Keyword("unevaluatedItems", kArrayBit), schema_(schema) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;

 private:
  const Node* schema_;
};

/// "$ref", and "$dynamicRef" when `dynamicAnchor` is set. `target` is linked at compile time when the
/// reference points into its own document; otherwise it is looked up in the registry at evaluation.
class ReferenceKeyword final : public Keyword {
 public:
  // Leaves the target unset. Until Link is called, each evaluation resolves the reference through
  // the three strings given here.
  ReferenceKeyword(std::string_view name, std::string uri, std::string locationKey, std::string location,
                   std::optional<std::string> dynamicAnchor)
      : Keyword(name),
        uri_(std::move(uri)),
        locationKey_(std::move(locationKey)),
        location_(std::move(location)),
        dynamicAnchor_(std::move(dynamicAnchor)) {}
  bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const override;
  void AppendInPlaceSubschemas(std::vector<const Node*>& out) const override;

  const std::string& LocationKey() const noexcept { return locationKey_; }
  // Stores the node without taking ownership, so it must outlive this keyword.
  void Link(const Node* target) noexcept { target_ = target; }
  /// Whether the node applied is known at compile time: linked, and not chosen by the dynamic scope.
  bool IsFixed() const noexcept { return target_ != nullptr && !dynamicAnchor_; }
  // Null until linked. With a dynamic anchor this is the node the search starts from, not
  // necessarily the one applied.
  const Node* Target() const noexcept { return target_; }
  /// Only a reference that may come back to its target at the same instance location looks for a cycle.
  void SetMayRevisit(bool mayRevisit) noexcept { mayRevisit_ = mayRevisit; }

 private:
  std::string uri_;
  std::string locationKey_;
  std::string location_;
  // When set, the node to apply is chosen anew at each evaluation, even if a target is linked.
  std::optional<std::string> dynamicAnchor_;
  const Node* target_ = nullptr;
  // Starts as true, so the cycle check stays on until SetMayRevisit(false) rules a cycle out.
  bool mayRevisit_ = true;
};

}  // namespace JsonSchema::Detail

#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jsonschema/json_access.hpp"

namespace JsonSchema::Detail {

class Evaluator;
struct Node;

enum Vocabulary : std::uint32_t {
  kCore = 1u << 0,
  kApplicator = 1u << 1,
  kUnevaluated = 1u << 2,
  kValidation = 1u << 3,
  kMetaData = 1u << 4,
  kFormatAnnotation = 1u << 5,
  kFormatAssertion = 1u << 6,
  kContent = 1u << 7,
};
inline constexpr std::uint32_t kAllVocabularies = kCore | kApplicator | kUnevaluated | kValidation | kMetaData |
                                                  kFormatAnnotation | kContent;

enum class Draft : std::uint8_t { Draft7, Draft2020 };

struct Dialect {
  Draft draft = Draft::Draft2020;
  std::uint32_t vocabularies = kAllVocabularies;
};

/// A schema resource: a subschema with its own base URI, and the dynamic anchors it declares.
struct Resource {
  std::string uri;
  std::vector<std::pair<std::string, const Node*>> dynamicAnchors;

  const Node* FindDynamicAnchor(std::string_view name) const {
    for (const auto& [anchor, node] : dynamicAnchors)
      if (anchor == name) return node;
    return nullptr;
  }
};

/// What the subschemas applied at one instance location have evaluated, for "unevaluated*".
struct Evaluated {
  std::vector<bool> properties;
  std::vector<bool> items;
  bool allProperties = false;
  bool allItems = false;

  void MarkProperty(std::size_t index, std::size_t count) {
    if (properties.size() < count) properties.resize(count);
    properties[index] = true;
  }
  void MarkItem(std::size_t index, std::size_t count) {
    if (items.size() < count) items.resize(count);
    items[index] = true;
  }
  bool IsPropertyEvaluated(std::size_t index) const {
    return allProperties || (index < properties.size() && properties[index]);
  }
  bool IsItemEvaluated(std::size_t index) const { return allItems || (index < items.size() && items[index]); }
  void Merge(const Evaluated& other);
};

/// The instance types a keyword applies to, as bits of `TypeBit`.
inline constexpr std::uint8_t kEveryType = 0x7F;

class Keyword {
 public:
  explicit Keyword(std::string_view name, std::uint8_t appliesTo = kEveryType)
      : name_(name), appliesTo_(appliesTo) {}
  virtual ~Keyword() = default;
  Keyword(const Keyword&) = delete;
  Keyword& operator=(const Keyword&) = delete;

  /// `evaluated` is null when no caller needs annotations of this instance location.
  virtual bool Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const = 0;
  /// The subschemas known at compile time that this keyword applies to the very instance it is given
  /// (not to its members or items): the paths along which a reference could come back to where it started.
  virtual void AppendInPlaceSubschemas(std::vector<const Node*>&) const {}
  std::string_view Name() const noexcept { return name_; }
  /// An instance of another type passes without a call.
  std::uint8_t AppliesTo() const noexcept { return appliesTo_; }
  /// The subschemas of "allOf": when no output is built, the evaluator applies them itself, without a call
  /// through the keyword.
  const std::vector<const Node*>* AllOfSubschemas() const noexcept { return allOf_; }

 protected:
  void SetAllOfSubschemas(const std::vector<const Node*>* subschemas) noexcept { allOf_ = subschemas; }

 private:
  std::string_view name_;
  std::uint8_t appliesTo_;
  const std::vector<const Node*>* allOf_ = nullptr;
};

struct Node {
  std::optional<bool> constant;
  /// "type" is checked before the other keywords without a call; `type` only words its failure.
  std::uint8_t typeMask = 0;
  std::unique_ptr<Keyword> type;
  std::vector<std::unique_ptr<Keyword>> keywords;
  const Resource* resource = nullptr;
  bool resourceRoot = false;
  bool tracksProperties = false;
  bool tracksItems = false;
  /// Set when the node does nothing but follow a reference that cannot come back to it: without output
  /// units to build, evaluating it is evaluating this target.
  const Node* hop = nullptr;
  /// Where a chain of such hops ends inside the node's resource, at a node that is itself evaluated there,
  /// and what entering the chain's nodes costs together: the whole chain is then checked against the step
  /// budget and the depth limit once.
  struct HopChain {
    const Node* end = nullptr;
    std::uint32_t steps = 0;
    std::uint32_t depth = 0;
  } chain;
  std::string dynamicAnchor;
  std::string location;
};

struct Compiled {
  std::deque<Node> nodes;
  std::deque<Resource> resources;
  /// Keys of locations beside each node's own `location`: anchors, and pointers from enclosing resources.
  std::deque<std::pair<std::string, const Node*>> aliases;
  /// Every location key, indexed only when the document holds references to link.
  std::unordered_map<std::string_view, const Node*> locations;
  const Node* root = nullptr;
  /// The URIs the document's root answers to: its "$id" and where it was retrieved from.
  std::vector<std::string> documentUris;
  Dialect dialect;
  /// The vocabularies a meta-schema declares with "$vocabulary", for schemas that name it in "$schema".
  std::optional<std::uint32_t> declaredVocabularies;
  /// Values copied out of the document that keywords refer to (enum, const).
  std::deque<Json::Value> values;
  std::deque<std::string> names;
};

}  // namespace JsonSchema::Detail

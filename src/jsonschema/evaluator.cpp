#include "jsonschema/evaluator.hpp"

#include "jsonschema/schema_exceptions.hpp"

namespace JsonSchema::Detail {
namespace {

void AppendStep(std::string& path, Step step) {
  switch (step.kind) {
    case Step::Kind::None:
      return;
    case Step::Kind::Name:
      path.push_back('/');
      AppendEscapedPointerToken(path, step.name);
      return;
    case Step::Kind::Index:
      path.push_back('/');
      path += std::to_string(step.index);
      return;
  }
}

}  // namespace

std::string EscapePointerToken(std::string_view token) {
  std::string out;
  AppendEscapedPointerToken(out, token);
  return out;
}

void AppendEscapedPointerToken(std::string& out, std::string_view token) {
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out.push_back(c);
    }
  }
}

Evaluator::Evaluator(const Compiled& root, const EvaluationOptions& options, bool collecting)
    : root_(root),
      registry_(options.schemaRegistry),
      collecting_(collecting),
      assertFormat_(options.requireFormatValidation) {}

EvaluationResults Evaluator::Run(const Json::Value& instance) {
  EvaluationResults results;
  results.schemaLocation_ = root_.root->location;
  current_ = &results;
  results.valid_ = EvaluateNode(*root_.root, instance, nullptr);
  current_ = nullptr;
  return results;
}

bool Evaluator::Apply(const Node& node, const Json::Value& instance, std::string_view keyword, Step step,
                      Step instanceStep, Evaluated* evaluated) {
  if (!collecting_) return EvaluateNode(node, instance, evaluated);
  EvaluationResults& parent = *current_;
  if (parent.details_.empty()) parent.details_.reserve(4);
  EvaluationResults& unit = parent.details_.emplace_back();
  unit.evaluationPath_.reserve(parent.evaluationPath_.size() + keyword.size() + 16);
  unit.evaluationPath_ = parent.evaluationPath_;
  AppendStep(unit.evaluationPath_, Step::Name(keyword));
  AppendStep(unit.evaluationPath_, step);
  unit.instanceLocation_ = parent.instanceLocation_;
  AppendStep(unit.instanceLocation_, instanceStep);
  unit.schemaLocation_ = node.location;
  current_ = &unit;
  bool valid = EvaluateNode(node, instance, evaluated);
  unit.valid_ = valid;
  current_ = &parent;
  return valid;
}

bool Evaluator::FollowReference(const Node& target, const Json::Value& instance, std::string_view keyword,
                                Evaluated* evaluated) {
  for (const auto& [node, value] : activeReferences_) {
    if (node == &target && value == &instance)
      throw EvaluationException("Reference cycle revisits the same schema at the same instance location",
                                target.location);
  }
  activeReferences_.emplace_back(&target, &instance);
  bool valid = Apply(target, instance, keyword, Step::None(), Step::None(), evaluated);
  activeReferences_.pop_back();
  return valid;
}

bool Evaluator::EvaluateNode(const Node& node, const Json::Value& instance, Evaluated* evaluated) {
  if (node.constant) {
    if (*node.constant) return true;
    // A false subschema has no keyword of its own; "$false" cannot clash with a keyword or member name.
    return Fail("$false", [] { return std::string("All values fail against the false schema"); });
  }
  if (++depth_ > kMaxDepth) throw EvaluationException("Evaluation is nested deeper than the limit", node.location);
  bool entersResource = scope_.empty() || scope_.back() != node.resource;
  if (entersResource) scope_.push_back(node.resource);
  bool valid;
  if (node.tracksProperties || node.tracksItems) {
    Evaluated own;
    valid = EvaluateKeywords(node, instance, &own);
    if (valid && evaluated) evaluated->Merge(own);
  } else {
    valid = EvaluateKeywords(node, instance, evaluated);
  }
  if (entersResource) scope_.pop_back();
  --depth_;
  return valid;
}

bool Evaluator::EvaluateKeywords(const Node& node, const Json::Value& instance, Evaluated* evaluated) {
  bool valid = true;
  for (const auto& keyword : node.keywords) {
    if (!keyword->Evaluate(*this, instance, evaluated)) {
      valid = false;
      if (!collecting_) break;
    }
  }
  return valid;
}

void Evaluator::AddError(std::string_view keyword, std::string message) {
  current_->errors_.emplace_back(std::string(keyword), std::move(message));
}

std::size_t Evaluator::Mark() const noexcept { return collecting_ ? current_->details_.size() : 0; }

void Evaluator::DropInvalidSince(std::size_t mark) {
  if (!collecting_) return;
  auto& details = current_->details_;
  std::size_t kept = mark;
  for (std::size_t i = mark; i < details.size(); ++i) {
    if (details[i].valid_) {
      if (kept != i) details[kept] = std::move(details[i]);
      ++kept;
    }
  }
  details.erase(details.begin() + static_cast<std::ptrdiff_t>(kept), details.end());
}

const Node& Evaluator::Resolve(const std::string& locationKey, const std::string& uri, const std::string& from) const {
  if (auto found = root_.locations.find(locationKey); found != root_.locations.end()) return *found->second;
  if (const Node* node = registry_.Find(locationKey)) return *node;
  throw UnresolvedReferenceException(uri, from);
}

const Node& Evaluator::ResolveDynamic(const Node& target, std::string_view anchor) const {
  if (target.dynamicAnchor != anchor) return target;
  for (const Resource* resource : scope_)
    if (const Node* node = resource->FindDynamicAnchor(anchor)) return *node;
  return target;
}

}  // namespace JsonSchema::Detail

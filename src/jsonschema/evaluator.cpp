/*
 * Walks a compiled schema tree against one JSON instance and decides validity. Run starts at the
 * root, EvaluateNode charges depth and steps and picks a route, and EvaluateKeywords runs the
 * keywords, which call back through Apply or FollowReference for subschemas. When collecting,
 * ApplyCollecting wraps each subschema in an output unit whose texts live in a shared TextArena,
 * while failures wait in pendingErrors_ until SealErrors hands them to their unit. Otherwise no
 * unit is built and the first failure ends the walk. The scope and reference chains are frames on
 * the call stack, so calls must unwind in strict nesting order.
 */
#include "jsonschema/evaluator.hpp"

#include <algorithm>
#include <charconv>
#include <functional>

#include "jsonschema/keywords.hpp"
#include "jsonschema/schema_exceptions.hpp"

namespace JsonSchema::Detail {

std::string EscapePointerToken(std::string_view token) {
  std::string out;
  AppendEscapedPointerToken(out, token);
  return out;
}

// Escapes in a single pass, so the '~' of an inserted "~1" is not escaped again: "a/b~c" becomes
// "a~1b~0c".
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

// document_ is a reference to the caller's shared_ptr and registry_ one to a member of `options`,
// so both must outlive the evaluator. root_ is read through document_, which must stay declared
// before it.
Evaluator::Evaluator(const std::shared_ptr<const Compiled>& root, const EvaluationOptions& options,
                     bool collecting)
    : document_(root),
      root_(*document_),
      registry_(options.schemaRegistry),
      collecting_(collecting),
      assertFormat_(options.requireFormatValidation),
      regexBudget_(kRegexBudget) {}

// PCRE2 cannot say how much of its limit a search used, so a search runs under a small limit first
// and is repeated under one eight times larger while it runs out: each run is charged its whole
// limit, which bounds the work done by about what was charged, and a cheap search costs little.
bool Evaluator::Matches(const Pattern& pattern, std::string_view text, std::string_view source,
                        std::string_view keyword) {
  constexpr std::uint32_t kFirstLimit = 16;
  for (std::uint64_t limit = kFirstLimit;; limit *= 8) {
    // The remaining budget caps the grant, so the subtraction below cannot wrap. A search needing
    // 100 units runs out at 16, succeeds at 128 and is charged 144 in all.
    const auto granted = static_cast<std::uint32_t>(std::min<std::uint64_t>({limit, Regex::kMatchLimit, regexBudget_}));
    const RegexMatch result = pattern.Search(text, granted);
    regexBudget_ -= granted;
    if (result != RegexMatch::kLimitExceeded) return result == RegexMatch::kMatch;
    // At the per-search limit a larger grant is impossible, so the loop ends here instead of
    // retrying with the same limit forever.
    if (granted == Regex::kMatchLimit) {
      throw EvaluationException("pattern " + Json::QuoteString(source) +
                                    " backtracks beyond its limit on a text of " + std::to_string(text.size()) +
                                    " bytes",
                                KeywordLocation(keyword));
    }
    if (regexBudget_ == 0) {
      throw EvaluationException("the evaluation spent its budget of regular-expression work at pattern " +
                                    Json::QuoteString(source),
                                KeywordLocation(keyword));
    }
  }
}

// Gives the exact byte count WriteStep will produce; the two must change together, since Concat
// allocates from this figure. The name "a/b" counts 1 for the leading slash, 3 for its characters
// and 1 for the escape, which makes 5, the length of "/a~1b".
static std::size_t StepLength(Step step) {
  switch (step.kind) {
    case Step::Kind::None:
      return 0;
    case Step::Kind::Name: {
      std::size_t size = 1 + step.name.size();
      for (char c : step.name) size += c == '~' || c == '/';
      return size;
    }
    case Step::Kind::Index: {
      char digits[24];
      return 1 + static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, step.index).ptr - digits);
    }
  }
  return 0;
}

// Writes without a terminator or bounds check, relying on space sized by StepLength, and returns
// the position after the last byte so that calls can be chained.
static char* WriteStep(char* out, Step step) {
  switch (step.kind) {
    case Step::Kind::None:
      return out;
    case Step::Kind::Name:
      *out++ = '/';
      for (char c : step.name) {
        if (c == '~' || c == '/') {
          *out++ = '~';
          *out++ = c == '~' ? '0' : '1';
        } else {
          *out++ = c;
        }
      }
      return out;
    case Step::Kind::Index:
      *out++ = '/';
      return std::to_chars(out, out + 24, step.index).ptr;
  }
  return out;
}

// Measures first, then fills one allocation, so the text is contiguous and never moves. Prefix
// "/allOf" with the index step 2 gives "/allOf/2". With nothing to write it returns a view with a
// null data pointer and allocates nothing.
std::string_view TextArena::Concat(std::string_view prefix, Step first, Step second) {
  std::size_t size = prefix.size() + StepLength(first) + StepLength(second);
  if (size == 0) return {};
  char* start = Allocate(size);
  char* out = std::copy(prefix.begin(), prefix.end(), start);
  WriteStep(WriteStep(out, first), second);
  return {start, size};
}

// Copies only the views, so the keyword and message texts must already live in storage that
// outlasts the list, as the interned ones do. The pairs are trivially destructible, so the arena
// can release their bytes without destroying them.
const EvaluationResults::KeywordMessage* TextArena::Copy(
    std::span<const EvaluationResults::KeywordMessage> errors) {
  using KeywordMessage = EvaluationResults::KeywordMessage;
  auto* out = reinterpret_cast<KeywordMessage*>(Allocate(errors.size_bytes(), alignof(KeywordMessage)));
  std::uninitialized_copy(errors.begin(), errors.end(), out);
  return out;
}

char* TextArena::Allocate(std::size_t size, std::size_t alignment) {
  // A request above 1024 bytes gets a block of its own, and the current block stays in use for
  // later small texts.
  if (size > kBlockSize / 4) {
    bytes_ += size;
    return blocks_.emplace_back(std::make_unique<char[]>(size)).get();
  }
  // Rounds up to the alignment, which must be a power of two: with used_ at 5 and alignment 8, (5
  // + 7) & ~7 is 8.
  used_ = (used_ + alignment - 1) & ~(alignment - 1);
  if (!block_ || used_ + size > kBlockSize) {
    block_ = blocks_.emplace_back(std::make_unique<char[]>(kBlockSize)).get();
    // The whole block is counted when it is made, so Bytes() reports memory held, including the
    // unused tail.
    bytes_ += kBlockSize;
    used_ = 0;
  }
  char* out = block_ + used_;
  used_ += size;
  return out;
}

EvaluationResults Evaluator::Run(const Json::Value& instance) {
  EvaluationResults results;
  if (collecting_) {
    texts_ = std::make_shared<TextArena>();
    // Schema locations are views into the compiled nodes, so the results must share ownership of
    // the document to stay readable after the evaluation.
    texts_->Keep(document_);
    results.texts_ = texts_;
    results.schemaLocation_ = root_.root->location;
  }
  current_ = &results;
  // The root has no parent unit, keyword or step, so it bypasses Apply and writes straight into
  // `results`.
  results.valid_ = EvaluateNode(*root_.root, instance, nullptr);
  if (collecting_) SealErrors(results, 0);
  current_ = nullptr;
  return results;
}

// The lookup uses the caller's text but the set stores the arena copy, so its keys stay valid
// after a temporary message is gone.
std::string_view Evaluator::Intern(std::string_view text) {
  if (auto found = interned_.find(text); found != interned_.end()) return *found;
  return *interned_.insert(texts_->Copy(text)).first;
}

// Compares addresses, not characters. Equal texts at different addresses only cost a duplicate
// path, but the views compared must point to storage that is not reused during the evaluation.
static bool SameView(std::string_view left, std::string_view right) {
  return left.data() == right.data() && left.size() == right.size();
}

// A table of 64 slots where a collision overwrites the older entry; that entry's path stays in the
// arena, so units already holding it are unaffected. An empty path marks an unused slot, which
// works because a made path has at least the slash before its keyword.
std::string_view Evaluator::EvaluationPathOf(std::string_view parent, std::string_view keyword, Step step) {
  const std::size_t slot =
      (std::hash<const void*>()(parent.data()) ^ std::hash<const void*>()(keyword.data()) ^
       std::hash<const void*>()(step.name.data()) ^ step.index) %
      madePaths_.size();
  MadePath& made = madePaths_[slot];
  if (!made.path.empty() && SameView(made.parent, parent) && SameView(made.keyword, keyword) &&
      made.step.kind == step.kind && SameView(made.step.name, step.name) && made.step.index == step.index)
    return made.path;
  made = {parent, keyword, step, texts_->Concat(parent, Step::Name(keyword), step)};
  return made.path;
}

// pendingErrors_ works as a stack: each subschema seals and removes its own tail before control
// returns to its parent, so everything from `from` onward belongs to `unit`. Sealing out of that
// order would give errors to the wrong unit.
void Evaluator::SealErrors(EvaluationResults& unit, std::size_t from) {
  if (pendingErrors_.size() == from) return;
  const std::span<const EvaluationResults::KeywordMessage> own(
      pendingErrors_.begin() + static_cast<std::ptrdiff_t>(from), pendingErrors_.end());
  unit.errors_ = texts_->Copy(own);
  unit.errorCount_ = static_cast<std::uint32_t>(own.size());
  pendingErrors_.resize(from);
}

// The units, their texts and error lists, and what the evaluation holds to build them (an entry of the
// interned set is about a node of three words).
std::size_t Evaluator::OutputBytes() const noexcept {
  return units_ * sizeof(EvaluationResults) +
         pendingErrors_.size() * sizeof(EvaluationResults::KeywordMessage) +
         interned_.size() * 3 * sizeof(void*) + texts_->Bytes();
}

void Evaluator::ThrowOverOutputBound(std::string location) {
  throw EvaluationException(
      "Hierarchical output needs more than its bound of " + std::to_string(kOutputBound) + " bytes",
      std::move(location));
}

bool Evaluator::ApplyCollecting(const Node& node, const Json::Value& instance, std::string_view keyword,
                                Step step, Step instanceStep, Evaluated* evaluated) {
  ++units_;
  EvaluationResults& parent = *current_;
  // reserve never shrinks, so larger room made earlier by ExpectUnits is kept.
  if (parent.details_.empty()) parent.details_.reserve(4);
  // This reference stays valid during the nested evaluation because current_ then points to
  // `unit`, so new units go into its own details_ and the parent's vector does not grow until this
  // call returns.
  EvaluationResults& unit = parent.details_.emplace_back();
  unit.texts_ = texts_;
  unit.evaluationPath_ = EvaluationPathOf(parent.evaluationPath_, keyword, step);
  unit.instanceLocation_ = instanceStep.kind == Step::Kind::None
                               ? parent.instanceLocation_
                               : texts_->Concat(parent.instanceLocation_, instanceStep);
  unit.schemaLocation_ = node.location;
  // Checked after the texts: one instance location may be as long as a member name of the payload.
  if (OutputBytes() > kOutputBound) ThrowOverOutputBound(node.location);
  const std::size_t errors = pendingErrors_.size();
  current_ = &unit;
  bool valid = EvaluateNode(node, instance, evaluated);
  unit.valid_ = valid;
  SealErrors(unit, errors);
  current_ = &parent;
  return valid;
}

// The instance is compared by address, so a recursive schema may meet an equal value deeper in the
// document; only the same target at the same value, which would recurse without end, is refused.
// The check walks all open references, a cost that `mayRevisit` being false avoids.
bool Evaluator::FollowReference(const Node& target, const Json::Value& instance, std::string_view keyword,
                                Evaluated* evaluated, bool mayRevisit) {
  if (!mayRevisit) return Apply(target, instance, keyword, Step::None(), Step::None(), evaluated);
  for (const ReferenceFrame* frame = references_; frame; frame = frame->outer) {
    if (frame->target == &target && frame->instance == &instance)
      throw EvaluationException("Reference cycle revisits the same schema at the same instance location",
                                target.location);
  }
  ReferenceFrame frame{&target, &instance, references_};
  references_ = &frame;
  bool valid = Apply(target, instance, keyword, Step::None(), Step::None(), evaluated);
  references_ = frame.outer;
  return valid;
}

// What each node of the chain would check in turn, for all of them at once; otherwise they take the same
// steps one by one, which end at the same node when over the budget or the depth.
inline bool Evaluator::TakesChain(const Node& node) const noexcept {
  const Node::HopChain& chain = node.chain;
  return !collecting_ && chain.end && scope_ && scope_->resource == node.resource &&
         depth_ + chain.depth <= kMaxDepth && chain.steps <= stepsLeft_;
}

// Call only after TakesChain returned true: the steps are subtracted unchecked and would wrap
// below zero. Depth is given back afterwards, steps are not.
inline bool Evaluator::EvaluateChain(const Node& node, const Json::Value& instance, std::uint8_t type,
                                     Evaluated* evaluated) {
  depth_ += node.chain.depth;
  stepsLeft_ -= node.chain.steps;
  const bool valid = EvaluateKeywords(*node.chain.end, instance, type, evaluated);
  depth_ -= node.chain.depth;
  return valid;
}

bool Evaluator::EvaluateNode(const Node& node, const Json::Value& instance, Evaluated* evaluated) {
  if (TakesChain(node)) return EvaluateChain(node, instance, TypeBitOf(instance), evaluated);
  // Boolean schemas return before the accounting, so they cost neither depth nor steps.
  if (node.constant) {
    if (*node.constant) return true;
    // A false subschema has no keyword of its own; "$false" cannot clash with a keyword or member name.
    return Fail("$false", [] { return std::string("All values fail against the false schema"); });
  }
  if (++depth_ > kMaxDepth) throw EvaluationException("Evaluation is nested deeper than the limit", node.location);
  // A node with three keywords costs 4 steps, charged in full up front even when the first keyword
  // fails.
  const std::uint64_t steps = 1 + node.keywords.size();
  if (steps > stepsLeft_) ThrowOverStepBudget(node.location);
  stepsLeft_ -= steps;
  bool valid;
  if (!scope_ || scope_->resource != node.resource || node.tracksProperties || node.tracksItems) {
    valid = EvaluateInOwnScope(node, instance, evaluated);
  } else if (node.hop && !collecting_) {
    // Only inside its resource: elsewhere the hop would leave the dynamic scope without that resource.
    valid = EvaluateNode(*node.hop, instance, evaluated);
  } else {
    valid = EvaluateKeywords(node, instance, TypeBitOf(instance), evaluated);
  }
  --depth_;
  return valid;
}

// The rarer case, kept out of the common path's stack frame: entering a resource, or tracking what the
// subschemas evaluated for "unevaluated*".
bool Evaluator::EvaluateInOwnScope(const Node& node, const Json::Value& instance, Evaluated* evaluated) {
  ScopeFrame frame{node.resource, scope_};
  bool entersResource = !scope_ || scope_->resource != node.resource;
  if (entersResource) scope_ = &frame;
  bool valid;
  if (node.tracksProperties || node.tracksItems) {
    // Starts empty, so "unevaluated*" here sees only what this node's own keywords evaluated. The
    // findings reach the caller only when the node is valid, since a failed subschema must not
    // count members or items as evaluated.
    Evaluated own;
    valid = EvaluateKeywords(node, instance, TypeBitOf(instance), &own);
    if (valid && evaluated) evaluated->Merge(own);
  } else {
    valid = EvaluateKeywords(node, instance, TypeBitOf(instance), evaluated);
  }
  if (entersResource) scope_ = frame.outer;
  return valid;
}

bool Evaluator::EvaluateKeywords(const Node& node, const Json::Value& instance, std::uint8_t type,
                                 Evaluated* evaluated) {
  bool valid = true;
  if (node.typeMask && !(type & node.typeMask) && !collecting_) return false;
  // Puts node_ back on every exit, exceptions included, so that KeywordLocation names the outer
  // schema again once a nested one is done. It must be built before node_ is overwritten, because
  // it saves the old value.
  struct CurrentNode {
    const Node*& current;
    const Node* outer;
    ~CurrentNode() { current = outer; }
  } restore{node_, node_};
  node_ = &node;
  // Only reached with a mismatch when collecting; the keyword object is run for its message, which
  // the mask test alone cannot give.
  if (node.typeMask && !(type & node.typeMask)) valid = node.type->Evaluate(*this, instance, evaluated);
  for (const auto& keyword : node.keywords) {
    // A keyword that does not apply to the instance's type is skipped and counts as passed.
    if (!(keyword->AppliesTo() & type)) continue;
    const auto* allOf = collecting_ ? nullptr : keyword->AllOfSubschemas();
    if (!(allOf ? EvaluateAllOf(*allOf, instance, type, evaluated) : keyword->Evaluate(*this, instance, evaluated))) {
      valid = false;
      // When collecting, the loop goes on so that every failing keyword leaves its message.
      if (!collecting_) break;
    }
  }
  return valid;
}

// Reuses the type bit already worked out, as the subschemas see the same instance. Used only when
// not collecting, since it creates no units; an empty list is valid.
inline bool Evaluator::EvaluateAllOf(const std::vector<const Node*>& subschemas, const Json::Value& instance,
                                     std::uint8_t type, Evaluated* evaluated) {
  for (const Node* subschema : subschemas) {
    const bool valid = TakesChain(*subschema) ? EvaluateChain(*subschema, instance, type, evaluated)
                                              : EvaluateNode(*subschema, instance, evaluated);
    if (!valid) return false;
  }
  return true;
}

// Reads node_, which EvaluateKeywords sets; before any node is entered the location starts from
// "#". Checks made earlier, in EvaluateNode, therefore pass node.location themselves.
std::string Evaluator::KeywordLocation(std::string_view keyword) const {
  std::string location = node_ != nullptr ? node_->location : std::string("#");
  location.push_back('/');
  AppendEscapedPointerToken(location, keyword);
  return location;
}

void Evaluator::ThrowOverStepBudget(std::string location) {
  throw EvaluationException(
      "Evaluation needs more than its budget of " + std::to_string(kStepBudget) + " steps",
      std::move(location));
}

void Evaluator::AddError(std::string_view keyword, std::string message) {
  pendingErrors_.emplace_back(Intern(keyword), Intern(message));
  if (OutputBytes() > kOutputBound) ThrowOverOutputBound(KeywordLocation(keyword));
}

void Evaluator::ExpectUnits(std::size_t count) {
  if (collecting_) current_->details_.reserve(current_->details_.size() + count);
}

// An index rather than a pointer, because details_ may reallocate as units are added.
std::size_t Evaluator::Mark() const noexcept { return collecting_ ? current_->details_.size() : 0; }

// Compacts in place and keeps the order. With mark 2 and units 2, 3 and 4 being valid, failed and
// valid, unit 4 moves to slot 3 and the tail from 4 is erased. Units before the mark are
// untouched.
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

const Node& Evaluator::Resolve(const std::string& locationKey, const std::string& uri,
                               const std::string& from) {
  // The schema's own locations win over the registry when both know the key.
  if (auto found = root_.locations.find(locationKey); found != root_.locations.end()) return *found->second;
  if (const Node* node = registry_.Find(locationKey)) {
    // The output then points into the registry's documents too, which may go before the results.
    if (collecting_ && !keepsRegistry_) {
      for (const auto& document : registry_.Documents()) texts_->Keep(document);
      keepsRegistry_ = true;
    }
    return *node;
  }
  throw UnresolvedReferenceException(uri, from);
}

const Node& Evaluator::ResolveDynamic(const Node& target, std::string_view anchor) const {
  // Without a matching dynamic anchor on the initial target, the reference behaves as a static
  // one.
  if (target.dynamicAnchor != anchor) return target;
  const Node* outermost = nullptr;
  for (const ScopeFrame* frame = scope_; frame; frame = frame->outer)
    if (const Node* node = frame->resource->FindDynamicAnchor(anchor)) outermost = node;
  return outermost ? *outermost : target;
}

}  // namespace JsonSchema::Detail

/*
 * Decides whether one JSON value satisfies one compiled schema keyword. Most keywords that concern
 * a single type pass a value of another type at once, and a mismatch goes to Evaluator::Fail with
 * a callback that builds the message. Keywords that hold subschemas run them through
 * Evaluator::Apply, giving the step taken in the schema and the step taken in the instance. Unless
 * the evaluator is collecting, a loop whose verdict is settled by one failure returns there. An
 * Evaluated record gathers the members and items that applied subschemas covered; the two
 * unevaluated keywords read it, so they must run after the keywords that fill it.
 */
#include "jsonschema/keywords.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "jsonschema/evaluator.hpp"
#include "jsonschema/formats.hpp"
#include "jsonschema/schema_exceptions.hpp"

namespace JsonSchema::Detail {
namespace {

// Expects a single bit. A combined mask such as kNumberBit | kIntegerBit (12) matches no case and
// would come out as "object", so Expected() reduces it first.
std::string_view TypeNameOfBit(std::uint8_t bit) {
  switch (bit) {
    case kNullBit:
      return "null";
    case kBooleanBit:
      return "boolean";
    case kIntegerBit:
      return "integer";
    case kNumberBit:
      return "number";
    case kStringBit:
      return "string";
    case kArrayBit:
      return "array";
    default:
      return "object";
  }
}

// A whole number is named "integer" here: 3 gives "integer" and 3.5 gives "number".
std::string_view TypeNameOf(const Json::Value& instance) { return TypeNameOfBit(TypeBitOf(instance)); }

// Most names that differ differ in length or first byte, so those are looked at before the bytes.
inline bool SameText(std::string_view left, std::string_view right) {
  // The length test comes first, so one empty check covers both sides before their first bytes are
  // read. Two empty texts are equal. The comparison starts at the second byte because the first is
  // already known to match.
  return left.size() == right.size() &&
         (left.empty() || (left[0] == right[0] && std::char_traits<char>::compare(left.data() + 1, right.data() + 1,
                                                                                  left.size() - 1) == 0));
}

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so each sequence counts
// once, by its lead byte. "é" is stored as C3 A9: C3 is counted, A9 is not, and the result is 1.
// The text is taken to be valid UTF-8.
std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

// Two names a and b give ["a", "b"], with quoting and escaping left to the JSON writer. An empty
// list gives [].
std::string QuotedList(const std::vector<std::string_view>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += Json::QuoteString(names[i]);
  }
  return out + "]";
}

}  // namespace

// Turns a schema's type name into the bits it accepts. An unknown name gives 0, which overlaps the
// bit of no instance, so a caller can tell it from a real type.
std::uint8_t TypeBitFromName(std::string_view name) {
  if (name == "null") return kNullBit;
  if (name == "boolean") return kBooleanBit;
  if (name == "integer") return kIntegerBit;
  // Both bits are needed because a whole number carries kIntegerBit alone; with kNumberBit by
  // itself, "number" would reject 3.
  if (name == "number") return kNumberBit | kIntegerBit;
  if (name == "string") return kStringBit;
  if (name == "array") return kArrayBit;
  if (name == "object") return kObjectBit;
  return 0;
}

// Takes the union of both records. Flags are set and never cleared, and the vectors grow but never
// shrink, so the order of merges does not matter: {1,0} merged with {0,0,1} gives {1,0,1}.
void Evaluated::Merge(const Evaluated& other) {
  allProperties = allProperties || other.allProperties;
  allItems = allItems || other.allItems;
  if (properties.size() < other.properties.size()) properties.resize(other.properties.size());
  for (std::size_t i = 0; i < other.properties.size(); ++i)
    if (other.properties[i]) properties[i] = true;
  if (items.size() < other.items.size()) items.resize(other.items.size());
  for (std::size_t i = 0; i < other.items.size(); ++i)
    if (other.items[i]) items[i] = true;
}

bool TypeKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  // The instance has exactly one bit, so any overlap is a match. With a mask of 12, both 3 (bit 4)
  // and 3.5 (bit 8) pass; with a mask of 4, only 3 does.
  if (TypeBitOf(instance) & mask_) return true;
  return evaluator.Fail(Name(), [&] {
    return "Value is \"" + std::string(TypeNameOf(instance)) + "\" but should be " + Expected();
  });
}

// Builds the expected part of the message from the names in schema order, not from the mask, which
// has lost that order. Entries 1 and 12 give: one of ["null","number"].
std::string TypeKeyword::Expected() const {
  auto name = [](std::uint8_t bits) {
    // The entry for "number" holds two bits, so it is cut down to kNumberBit before the name
    // lookup.
    return Json::QuoteString(TypeNameOfBit((bits & kNumberBit) ? std::uint8_t{kNumberBit} : bits));
  };
  if (named_.size() == 1) return name(named_[0]);
  std::string out = "one of [";
  for (std::size_t i = 0; i < named_.size(); ++i) {
    if (i) out += ",";
    out += name(named_[i]);
  }
  return out + "]";
}

bool EnumKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  // The charge is the full number of candidates, made before the scan, so it does not depend on
  // where a match is found.
  evaluator.Charge(Json::Size(*values_), Name());
  for (std::size_t i = 0, n = Json::Size(*values_); i < n; ++i)
    if (Json::Equal(Json::At(*values_, i), instance)) return true;
  return evaluator.Fail(Name(), [&] { return "Value should be one of " + Json::ToText(*values_); });
}

bool ConstKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  // Uses the same equality as enum, so a constant 1 accepts 1.0 and the member order of an object
  // does not matter.
  if (Json::Equal(*value_, instance)) return true;
  return evaluator.Fail(Name(), [&] { return "Value should be " + Json::ToText(*value_); });
}

bool NumberBoundKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  const auto* value = instance.IfNumber();
  // A null pointer means the instance is not a number, and a numeric bound puts no limit on other
  // types.
  if (value == nullptr) return true;
  // Exact decimal order: doubles would let 9007199254740992 pass a minimum of 9007199254740993.
  const auto order = *value <=> limit_;
  bool ok = false;
  std::string_view relation;
  // `order` places the value relative to the limit, so the sign reads as value against limit. For
  // a value of 5 and a limit of 5 the order is equal: Minimum and Maximum accept it, both
  // exclusive bounds reject it.
  switch (bound_) {
    case Bound::Minimum:
      ok = order >= 0;
      relation = "at least";
      break;
    case Bound::Maximum:
      ok = order <= 0;
      relation = "at most";
      break;
    case Bound::ExclusiveMinimum:
      ok = order > 0;
      relation = "greater than";
      break;
    case Bound::ExclusiveMaximum:
      ok = order < 0;
      relation = "less than";
      break;
  }
  if (ok) return true;
  return evaluator.Fail(Name(), [&] {
    return "Value is " + std::string(value->Text()) + " but should be " + std::string(relation) + " " +
           std::string(limit_.Text());
  });
}

bool MultipleOfKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  const auto* value = instance.IfNumber();
  if (value == nullptr) return true;
  // Decided on the exact decimal values: a tolerance on the quotient of doubles passes 1000000001 as a
  // multiple of 2 and 12345678.001 as one of 0.01.
  const auto multiple = value->IsMultipleOf(divisor_);
  // An empty result means the division was not decided. Neither true nor false would be justified
  // then, so evaluation stops with an exception that carries the location of the keyword instead
  // of reporting a validation failure.
  if (!multiple) {
    throw EvaluationException("multipleOf " + std::string(divisor_.Text()) + " of a number of " +
                                  std::to_string(value->Text().size()) + " characters is too costly to decide",
                              evaluator.KeywordLocation(Name()));
  }
  if (*multiple) return true;
  return evaluator.Fail(Name(), [&] {
    return "Value is " + std::string(value->Text()) + " but should be a multiple of " + std::string(divisor_.Text());
  });
}

// One method serves six keywords: the instance type picks what is counted, and appliesTo_ says
// whether this keyword cares about that type. An array under a minLength keyword matches no branch
// and passes.
bool CountBoundKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  auto type = Json::TypeOf(instance);
  std::uint64_t count;
  std::string_view unit;
  if (type == Json::Type::String && (appliesTo_ & kStringBit)) {
    std::string_view text = Json::String(instance);
    // A code point takes one to four bytes, which often decides without counting.
    if (isMinimum_ ? limit_ <= text.size() / 4 : text.size() <= limit_) return true;
    // Reached when the byte length alone could not settle it. A minimum of 3 passes a 12-byte text
    // at once, since 12 / 4 = 3, but "abcd" gives 4 / 4 = 1 and has to be counted. A maximum of 3
    // passes any text of up to 3 bytes, and a longer one is counted because it may hold multi-byte
    // characters.
    count = CodePointCount(text);
    unit = "characters";
  } else if (type == Json::Type::Array && (appliesTo_ & kArrayBit)) {
    count = Json::Size(instance);
    unit = "items";
  } else if (type == Json::Type::Object && (appliesTo_ & kObjectBit)) {
    count = Json::Size(instance);
    unit = "properties";
  } else {
    return true;
  }
  // Both limits are inclusive: a count equal to the limit passes as a minimum and as a maximum.
  if (isMinimum_ ? count >= limit_ : count <= limit_) return true;
  return evaluator.Fail(Name(), [&] {
    return "Value has " + std::to_string(count) + " " + std::string(unit) + " but should have " +
           (isMinimum_ ? "at least " : "at most ") + std::to_string(limit_);
  });
}

bool PatternKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  // The type test must stay first, because Json::String dereferences a pointer that is null for
  // other types.
  if (Json::TypeOf(instance) != Json::Type::String || evaluator.Matches(*pattern_, Json::String(instance), source_, Name())) {
    return true;
  }
  return evaluator.Fail(Name(), [&] {
    return "Value " + Json::QuoteString(Json::String(instance)) + " does not match the pattern " +
           Json::QuoteString(source_);
  });
}

bool FormatKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  // The evaluator decides whether format is enforced, given the flag stored with the keyword. When
  // it is not, the value passes without being examined.
  if (!evaluator.AssertsFormat(vocabularyAsserts_) || Json::TypeOf(instance) != Json::Type::String) return true;
  if (IsValidFormat(format_, Json::String(instance))) return true;
  return evaluator.Fail(Name(), [&] {
    return "Value " + Json::QuoteString(Json::String(instance)) + " is not a valid " + Json::QuoteString(format_);
  });
}

bool UniqueItemsKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  const auto* items = instance.IfArray();
  if (items == nullptr || items->size() < 2) return true;
  // Items sorted by a hash that equal items share; only runs of one hash are compared, so the cost is
  // O(n log n) unless hashes collide. The pair reported is the first item that has an equal one after
  // it, with the first such.
  const std::size_t n = items->size();
  // Each entry is a hash followed by the item's index in the array.
  std::vector<std::pair<std::size_t, std::size_t>> hashed(n);
  for (std::size_t i = 0; i < n; ++i) hashed[i] = {Hash((*items)[i]), i};
  // Pairs sort by hash and then by index, so equal hashes form one run in which indexes ascend.
  // The early exit in the loop below relies on that.
  std::sort(hashed.begin(), hashed.end());
  // n is no valid index, so it stands for "no pair found" and is larger than any real candidate.
  std::size_t first = n;
  std::size_t second = n;
  for (std::size_t run = 0; run < n;) {
    std::size_t end = run + 1;
    while (end < n && hashed[end].first == hashed[run].first) ++end;
    // Only an item before the best one so far can improve the answer, and indexes ascend within a
    // run, so the loop may end at the first that does not. For [A, B, B, A] with B's run first,
    // the pair is 1 and 2; A's run then starts at index 0, which is below 1, and replaces it with
    // 0 and 3.
    for (std::size_t a = run; a + 1 < end && hashed[a].second < first; ++a) {
      for (std::size_t b = a + 1; b < end; ++b) {
        if (Json::Equal((*items)[hashed[a].second], (*items)[hashed[b].second])) {
          first = hashed[a].second;
          second = hashed[b].second;
          break;
        }
      }
    }
    run = end;
  }
  if (first == n) return true;
  return evaluator.Fail(Name(), [&] {
    return "Items at indexes " + std::to_string(first) + " and " + std::to_string(second) + " are equal";
  });
}

// Scans on from the member after the last one found: required names mostly come in the instance's order.
bool RequiredKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  // Charges for the number of required names before any lookup is made.
  evaluator.Charge(names_.size(), Name());
  std::vector<std::string_view> missing;
  std::size_t count = Json::Size(instance);
  std::size_t cursor = 0;
  auto present = [&](std::string_view name) {
    // Starts at the cursor and wraps once, so each member is looked at no more than once per name.
    // After a match on the last of three members the cursor is 3, equal to the count, and the next
    // search turns to index 0. With no members the loop does not run.
    for (std::size_t step = 0, i = cursor; step < count; ++step, ++i) {
      if (i == count) i = 0;
      if (SameText(Json::KeyAt(instance, i), name)) {
        cursor = i + 1;
        return true;
      }
    }
    return false;
  };
  for (const auto& name : names_) {
    if (!present(name)) {
      // The first missing name settles the result when nothing is collected, so the list and its
      // message are not built.
      if (!evaluator.Collecting()) return false;
      missing.push_back(name);
    }
  }
  if (missing.empty()) return true;
  return evaluator.Fail(Name(), [&] { return "Required properties " + QuotedList(missing) + " are not present"; });
}

bool DependentRequiredKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  bool valid = true;
  for (const auto& dependency : dependencies_) {
    const std::string& property = dependency.first;
    // The names depend on this property, so its absence makes the whole entry irrelevant.
    if (!Json::Find(instance, property)) continue;
    std::vector<std::string_view> missing;
    for (const auto& name : dependency.second)
      if (!Json::Find(instance, name)) missing.push_back(name);
    if (missing.empty()) continue;
    // Failures are reported once per triggering property, listing all the names it lacks. Entries
    // that hold skip this line, so a later success cannot turn `valid` back to true.
    valid = evaluator.Fail(Name(), [&] {
      return "Required properties " + QuotedList(missing) + " are not present when " + Json::QuoteString(property) +
             " is present";
    });
    if (!evaluator.Collecting()) return false;
  }
  return valid;
}

bool DependentSchemasKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance,
                                       Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  bool valid = true;
  for (const auto& [property, schema] : dependencies_) {
    if (!Json::Find(instance, property)) continue;
    // The schema is applied to the whole object, not to the value of `property`. The instance step
    // is therefore None, and `evaluated` is handed on so that members covered by the schema count
    // for the enclosing one.
    if (!evaluator.Apply(*schema, instance, Name(), Step::Name(property), Step::None(), evaluated)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  return valid;
}

// Every dependent schema is listed, whether or not its property would be present, since no
// instance is known here.
void DependentSchemasKeyword::AppendInPlaceSubschemas(std::vector<const Node*>& out) const {
  for (const auto& dependency : dependencies_) out.push_back(dependency.second);
}

// allOf is kept apart because one failing branch decides it, while anyOf and oneOf have to count
// matches.
bool CombinatorKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  return kind_ == Combinator::AllOf ? EvaluateAll(evaluator, instance, evaluated)
                                    : EvaluateAlternatives(evaluator, instance, evaluated);
}

void CombinatorKeyword::AppendInPlaceSubschemas(std::vector<const Node*>& out) const {
  out.insert(out.end(), branches_.begin(), branches_.end());
}

// All branches must hold, so they share the caller's `evaluated` and no separate record has to be
// merged.
bool CombinatorKeyword::EvaluateAll(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  bool valid = true;
  for (std::size_t i = 0; i < branches_.size(); ++i) {
    if (!evaluator.Apply(*branches_[i], instance, Name(), Step::Index(i), Step::None(), evaluated)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  return valid;
}

bool CombinatorKeyword::EvaluateAlternatives(Evaluator& evaluator, const Json::Value& instance,
                                             Evaluated* evaluated) const {
  // Remembers where the results stood before the branches ran, so that failures inside them can be
  // taken back if the keyword passes.
  auto mark = evaluator.Mark();
  std::size_t matches = 0;
  for (std::size_t i = 0; i < branches_.size(); ++i) {
    // Each branch gets a fresh record that is merged only on a match, so a branch that fails
    // leaves nothing marked as evaluated.
    Evaluated branch;
    if (evaluator.Apply(*branches_[i], instance, Name(), Step::Index(i), Step::None(),
                        evaluated ? &branch : nullptr)) {
      ++matches;
      if (evaluated) evaluated->Merge(branch);
      // anyOf may stop at its first match only when neither coverage nor output needs the other
      // branches. oneOf is lost at the second match, so it stops there: three matching branches
      // are reported as 2.
      bool decided = kind_ == Combinator::AnyOf ? !evaluated && !evaluator.Collecting() : matches > 1;
      if (decided) break;
    }
  }
  bool valid = kind_ == Combinator::AnyOf ? matches > 0 : matches == 1;
  if (valid) {
    // The keyword holds, so the failures of branches that did not match are no errors of the
    // instance. On failure they stay, as they explain why.
    evaluator.DropInvalidSince(mark);
    return true;
  }
  if (kind_ == Combinator::AnyOf)
    return evaluator.Fail(Name(), [] { return std::string("Value should match at least one subschema but matches none"); });
  return evaluator.Fail(Name(), [&] {
    return "Value should match exactly one subschema but matches " + std::to_string(matches);
  });
}

bool NotKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  auto mark = evaluator.Mark();
  // The verdict is inverted, so failures within the subschema are dropped when it does not match.
  // It gets no record to fill: nothing it looks at counts as evaluated.
  if (!evaluator.Apply(*schema_, instance, Name(), Step::None(), Step::None(), nullptr)) {
    evaluator.DropInvalidSince(mark);
    return true;
  }
  return evaluator.Fail(Name(), [] { return std::string("Value should not match the subschema"); });
}

void NotKeyword::AppendInPlaceSubschemas(std::vector<const Node*>& out) const {
  out.push_back(schema_);
}

bool ConditionalKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  auto mark = evaluator.Mark();
  Evaluated conditionEvaluated;
  // The result only selects a branch and is never itself the verdict. The locations use the
  // literal names "if", "then" and "else" because this one object stands for all three keywords.
  bool holds = evaluator.Apply(*condition_, instance, "if", Step::None(), Step::None(),
                               evaluated ? &conditionEvaluated : nullptr);
  if (holds) {
    // Coverage from the condition counts only when it holds, hence the separate record.
    if (evaluated) evaluated->Merge(conditionEvaluated);
  } else {
    // A condition that does not hold is not an error, so its failures are removed before the else
    // branch adds its own.
    evaluator.DropInvalidSince(mark);
  }
  const Node* branch = holds ? then_ : otherwise_;
  // A missing then or else puts no constraint on the instance.
  if (!branch) return true;
  return evaluator.Apply(*branch, instance, holds ? "then" : "else", Step::None(), Step::None(), evaluated);
}

// Both branches are listed, because which of them applies depends on the instance. The optional
// ones may be null and are left out.
void ConditionalKeyword::AppendInPlaceSubschemas(std::vector<const Node*>& out) const {
  out.push_back(condition_);
  if (then_) out.push_back(then_);
  if (otherwise_) out.push_back(otherwise_);
}

// The base takes the name of the first part that is present. It is initialised before the members,
// so `properties` and `patterns` are still intact when it asks whether they are empty.
PropertiesKeyword::PropertiesKeyword(std::vector<std::pair<std::string, const Node*>> properties,
                                     std::vector<PatternSchema> patterns, const Node* additional)
    : Keyword(!properties.empty() ? "properties"
              : !patterns.empty() ? "patternProperties"
                                  : "additionalProperties",
              kObjectBit),
      properties_(std::move(properties)),
      patterns_(std::move(patterns)),
      additional_(additional) {
  // Up to 8 properties are found by a linear scan and `sorted_` stays empty, which is how the
  // lookup tells the two cases apart.
  if (properties_.size() > 8)
  {
    // The entries are views into the strings of properties_, so that vector must not change after
    // this.
    sorted_.reserve(properties_.size());
    for (std::size_t i = 0; i < properties_.size(); ++i) sorted_.emplace_back(properties_[i].first, i);
    std::sort(sorted_.begin(), sorted_.end());
  }
}

// Instances mostly list their members in the order of the schema, so the one after the last match is
// tried first.
inline const std::pair<std::string, const Node*>* PropertiesKeyword::FindProperty(std::string_view name,
                                                                                  std::size_t& next) const {
  // With schema order a, b, c and an instance a, c: a matches and moves `next` to 1, c does not
  // equal b, and the slower lookup finds index 2 and sets `next` to 3.
  if (next < properties_.size() && SameText(properties_[next].first, name)) return &properties_[next++];
  return FindPropertyOutOfOrder(name, next);
}

// A name the schema lacks leaves `next` where it is, so an extra member does not break the
// in-order matching of those after it.
const std::pair<std::string, const Node*>* PropertiesKeyword::FindPropertyOutOfOrder(std::string_view name,
                                                                                    std::size_t& next) const {
  if (sorted_.empty()) {
    for (std::size_t i = 0; i < properties_.size(); ++i) {
      if (SameText(properties_[i].first, name)) {
        next = i + 1;
        return &properties_[i];
      }
    }
    return nullptr;
  }
  auto found = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                                [](const auto& entry, std::string_view key) { return entry.first < key; });
  // lower_bound gives the first entry not less than the name, which may be a different, larger
  // name or the end.
  if (found == sorted_.end() || found->first != name) return nullptr;
  next = found->second + 1;
  return &properties_[found->second];
}

bool PropertiesKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  bool valid = true;
  std::size_t count = Json::Size(instance);
  std::size_t next = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view name = Json::KeyAt(instance, i);
    const Json::Value& value = Json::ValueAt(instance, i);
    bool matched = false;
    // `matched` is set even if the schema rejects the value: it records that some schema applied,
    // not that it passed. The null record keeps coverage inside the member's value apart from
    // coverage of this object.
    auto apply = [&](const Node& schema, std::string_view keyword, Step step) {
      matched = true;
      if (!evaluator.Apply(schema, value, keyword, step, Step::Name(name), nullptr)) valid = false;
    };
    if (const auto* property = FindProperty(name, next))
      apply(*property->second, "properties", Step::Name(property->first));
    for (const auto& pattern : patterns_) {
      // Checked before each pattern, so a failed member does not pay for another match when
      // nothing is collected.
      if (!valid && !evaluator.Collecting()) return false;
      // No stop after a match: a member is held to its property schema and to every pattern that
      // fits its name.
      if (evaluator.Matches(*pattern.pattern, name, pattern.source, "patternProperties")) {
        apply(*pattern.schema, "patternProperties", Step::Name(pattern.source));
      }
    }
    // Only for members that neither a property nor a pattern took. With property a, pattern ^x and
    // members a, x1 and z, only z gets here.
    if (!matched && additional_) apply(*additional_, "additionalProperties", Step::None());
    if (!valid && !evaluator.Collecting()) return false;
    // Members are marked by position. One handled by additionalProperties counts too, because
    // `apply` has set `matched` for it.
    if (matched && evaluated) evaluated->MarkProperty(i, count);
  }
  return valid;
}

bool PropertyNamesKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated*) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  bool valid = true;
  for (std::size_t i = 0, n = Json::Size(instance); i < n; ++i) {
    std::string_view name = Json::KeyAt(instance, i);
    // A schema is applied to a value, so the name is wrapped in a string value that lives for one
    // pass of the loop. The location step uses `name`, which comes from the instance and not from
    // this temporary.
    Json::Value nameValue = Json::MakeString(name);
    if (!evaluator.Apply(*schema_, nameValue, Name(), Step::None(), Step::Name(name), nullptr)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  return valid;
}

bool ItemsKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Array) return true;
  bool valid = true;
  std::size_t count = Json::Size(instance);
  // An array shorter than the prefix leaves the remaining prefix schemas unused: 3 schemas and 2
  // items give 2.
  std::size_t prefixCount = std::min(prefix_.size(), count);
  // Announces how many items the loops below will apply a schema to if they run to the end.
  evaluator.ExpectUnits(rest_ ? count : prefixCount);
  for (std::size_t i = 0; i < prefixCount; ++i) {
    if (!evaluator.Apply(*prefix_[i], Json::At(instance, i), prefixName_, Step::Index(i), Step::Index(i), nullptr)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  if (rest_) {
    for (std::size_t i = prefixCount; i < count; ++i) {
      if (!evaluator.Apply(*rest_, Json::At(instance, i), restName_, Step::None(), Step::Index(i), nullptr)) {
        valid = false;
        if (!evaluator.Collecting()) return false;
      }
    }
  }
  if (evaluated) {
    // Once the rest schema has applied to an item, prefix and rest together cover the whole array.
    // Otherwise only prefix items are marked: with 2 prefix schemas, no rest and 5 items, indexes
    // 2 to 4 stay unevaluated.
    if (rest_ && count > prefixCount) {
      evaluated->allItems = true;
    } else {
      for (std::size_t i = 0; i < prefixCount; ++i) evaluated->MarkItem(i, count);
    }
  }
  return valid;
}

bool ContainsKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Array) return true;
  auto mark = evaluator.Mark();
  std::size_t count = Json::Size(instance);
  std::uint64_t matches = 0;
  // Without minContains one match is required, so an empty array fails. A minimum of 0 never fails
  // the check below.
  std::uint64_t minimum = minimum_.value_or(1);
  // Later items matter if results are collected, matches have to be marked, or a maximum needs the
  // full count.
  bool mayStopEarly = !evaluator.Collecting() && !evaluated && !maximum_;
  for (std::size_t i = 0; i < count; ++i) {
    if (evaluator.Apply(*schema_, Json::At(instance, i), Name(), Step::None(), Step::Index(i), nullptr)) {
      ++matches;
      if (evaluated) evaluated->MarkItem(i, count);
      if (mayStopEarly && matches >= minimum) break;
    }
  }
  if (matches < minimum) {
    // The failure is placed under the keyword that set the limit. Results of the items that did
    // not match are kept in this case.
    return evaluator.Fail(minimum_ ? "minContains" : "contains", [&] {
      return "Value should contain at least " + std::to_string(minimum) + " matching items but contains " +
             std::to_string(matches);
    });
  }
  // Enough items matched, so those that did not are no errors. They are dropped before the maximum
  // is checked, and a maxContains failure stands without them.
  evaluator.DropInvalidSince(mark);
  if (maximum_ && matches > *maximum_) {
    return evaluator.Fail("maxContains", [&] {
      return "Value should contain at most " + std::to_string(*maximum_) + " matching items but contains " +
             std::to_string(matches);
    });
  }
  return true;
}

bool UnevaluatedPropertiesKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance,
                                            Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Object) return true;
  bool valid = true;
  std::size_t count = Json::Size(instance);
  for (std::size_t i = 0; i < count; ++i) {
    // `evaluated` is used without a null check, so the caller must supply a record when the
    // instance is an object.
    if (evaluated->IsPropertyEvaluated(i)) continue;
    std::string_view name = Json::KeyAt(instance, i);
    if (!evaluator.Apply(*schema_, Json::ValueAt(instance, i), Name(), Step::None(), Step::Name(name), nullptr)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  // Each member was either covered before or has just been tried, so an enclosing
  // unevaluatedProperties has nothing left to look at.
  evaluated->allProperties = true;
  return valid;
}

// The counterpart for arrays, with the same need for a record that is not null and already filled
// by the other keywords of the schema.
bool UnevaluatedItemsKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance,
                                       Evaluated* evaluated) const {
  if (Json::TypeOf(instance) != Json::Type::Array) return true;
  bool valid = true;
  std::size_t count = Json::Size(instance);
  for (std::size_t i = 0; i < count; ++i) {
    if (evaluated->IsItemEvaluated(i)) continue;
    if (!evaluator.Apply(*schema_, Json::At(instance, i), Name(), Step::None(), Step::Index(i), nullptr)) {
      valid = false;
      if (!evaluator.Collecting()) return false;
    }
  }
  evaluated->allItems = true;
  return valid;
}

bool ReferenceKeyword::Evaluate(Evaluator& evaluator, const Json::Value& instance, Evaluated* evaluated) const {
  // A linked target is used directly; otherwise the evaluator looks it up by key, URI and
  // location.
  const Node& target = target_ ? *target_ : evaluator.Resolve(locationKey_, uri_, location_);
  // With a dynamic anchor the target is only the starting point, and the evaluator picks the node
  // to apply.
  const Node& applied = dynamicAnchor_ ? evaluator.ResolveDynamic(target, *dynamicAnchor_) : target;
  return evaluator.FollowReference(applied, instance, Name(), evaluated, mayRevisit_);
}

void ReferenceKeyword::AppendInPlaceSubschemas(std::vector<const Node*>& out) const {
  // A reference settled during evaluation has no node that could be named here, so it adds
  // nothing.
  if (IsFixed()) out.push_back(target_);
}

}  // namespace JsonSchema::Detail

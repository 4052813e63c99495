/*
 * Reads JSON values by kind, by name and by path, and searches a whole tree for members of one
 * name. The two path walks differ in strictness: FindElementsByPath throws at a missing member,
 * while FindNodesByPath answers with an empty list. Both take the segments that
 * SkipRootIndicatorAndSplitPath produces. Results are references into the given tree, which must
 * outlive them.
 */
#include "shared/infrastructure/extensions/json_extensions.hpp"

#include "platform/errors/exceptions.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {
namespace {

using Platform::Json::Kind;
using Platform::Json::Value;

[[noreturn]] void ThrowWrongKind(std::string_view wanted, const Value& element) {
  throw Platform::InvalidOperationException("The requested operation requires an element of type '" +
                                            std::string(wanted) + "', but the target element has type '" +
                                            std::string(ValueKindName(element)) + "'.");
}

void RequireSegments(const std::vector<std::string>& segments) {
  if (segments.empty()) {
    throw Platform::ArgumentOutOfRangeException("The path has no segments. (Parameter 'segments')");
  }
}

// Goes down one segment per call; index stays in range because the caller has ruled out an empty
// list. A missing, null or undefined member ends the walk quietly, but a non-object on the way
// throws: for the path a.b, {"a":null} finds nothing and {"a":1} throws.
void CollectNodes(Value& node, const std::vector<std::string>& segments, std::size_t index,
                  std::vector<std::reference_wrapper<Value>>& found) {
  auto* object = node.IfObject();
  if (object == nullptr) ThrowWrongKind("Object", node);
  Value* child = object->Find(segments[index]);
  if (child == nullptr || child->IsNull() || child->IsUndefined()) return;
  if (index + 1 == segments.size()) {
    found.emplace_back(*child);
  } else {
    CollectNodes(*child, segments, index + 1, found);
  }
}

}  // namespace

std::string_view ValueKindName(const Value& value) noexcept {
  switch (value.GetKind()) {
    case Kind::Undefined:
      return "Undefined";
    case Kind::Null:
      return "Null";
    case Kind::Boolean:
      // Booleans are named by their value, not by a common kind name.
      return value.AsBoolean() ? "True" : "False";
    case Kind::Number:
      return "Number";
    case Kind::String:
      return "String";
    case Kind::Array:
      return "Array";
    case Kind::Object:
      return "Object";
  }
  return "Undefined";
}

// Only an absent member throws; one that is present with the value null is returned.
const Value& GetProperty(const Value& element, std::string_view name) {
  const auto* object = element.IfObject();
  if (object == nullptr) ThrowWrongKind("Object", element);
  const Value* member = object->Find(name);
  if (member == nullptr) {
    throw Platform::KeyNotFoundException("The given key '" + std::string(name) +
                                         "' was not present in the dictionary.");
  }
  return *member;
}

const Platform::Json::Array& GetArray(const Value& element) {
  const auto* array = element.IfArray();
  if (array == nullptr) ThrowWrongKind("Array", element);
  return *array;
}

const std::string& GetString(const Value& element) {
  const auto* text = element.IfString();
  if (text == nullptr) ThrowWrongKind("String", element);
  return *text;
}

// "$.a.b" gives a and b. Empty parts are kept, so "a..b" gives three segments and an empty path
// gives one empty segment; the result is therefore never an empty list, which the path walks would
// reject.
std::vector<std::string> SkipRootIndicatorAndSplitPath(std::string_view path) {
  if (path.starts_with("$.")) path.remove_prefix(2);
  std::vector<std::string> segments;
  while (true) {
    const auto dot = path.find('.');
    // At the last segment dot is npos, and substr then takes the whole rest.
    segments.emplace_back(path.substr(0, dot));
    if (dot == std::string_view::npos) return segments;
    path.remove_prefix(dot + 1);
  }
}

// Yields exactly one element or throws. A null at the end of the path is returned, unlike in
// FindNodesByPath.
std::vector<std::reference_wrapper<const Value>> FindElementsByPath(
    const Value& element, const std::vector<std::string>& segments) {
  RequireSegments(segments);
  const Value* current = &element;
  for (const auto& segment : segments) current = &GetProperty(*current, segment);
  return {std::cref(*current)};
}

std::vector<std::reference_wrapper<Value>> FindNodesByPath(Value& node,
                                                           const std::vector<std::string>& segments) {
  RequireSegments(segments);
  std::vector<std::reference_wrapper<Value>> found;
  CollectNodes(node, segments, 0, found);
  return found;
}

// Moves straight to the first match. A root that is neither object nor array leaves the stack
// empty, so current_ is null from the start.
PropertiesByName::Iterator::Iterator(const Value& root, std::string_view name) : name_(name) {
  if (root.IsObject() || root.IsArray()) stack_.push_back({&root, 0});
  Advance();
}

PropertiesByName::Iterator& PropertiesByName::Iterator::operator++() {
  Advance();
  return *this;
}

// Steps through the containers on the stack until the next member of the wanted name; every object
// or array met on the way is entered right after it has been looked at.
void PropertiesByName::Iterator::Advance() {
  current_ = nullptr;
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const Value* child = nullptr;
    bool matches = false;
    if (const auto* object = frame.container->IfObject()) {
      if (frame.next == object->Size()) {
        // This container is used up; its parent goes on from its own next position.
        stack_.pop_back();
        continue;
      }
      const auto& member = (*object)[frame.next++];
      child = &member.Value;
      matches = member.Name == name_;
    } else {
      const auto& array = frame.container->AsArray();
      if (frame.next == array.size()) {
        stack_.pop_back();
        continue;
      }
      // Array elements have no name and cannot match, but members inside them can.
      child = &array[frame.next++];
    }
    // push_back may move the frames, so frame must not be used after it; its next has already been
    // advanced. A match that is itself a container is pushed as well, so {"a":{"a":1}} gives the
    // outer a first, then the inner one.
    if (child->IsObject() || child->IsArray()) stack_.push_back({child, 0});
    if (matches) {
      current_ = child;
      return;
    }
  }
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

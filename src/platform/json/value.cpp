/*
 * Implements the JSON value tree: a Value is a tagged union whose `kind_` says which member is
 * alive, and an Object is a vector of members in insertion order. Larger objects get a hash index
 * from name to position, built on the first lookup and kept up to date or dropped when members
 * change. When a name is repeated, lookups yield its last member, and equality and hashing go
 * through those lookups so that they agree. Checked accessors throw on the wrong kind, while the
 * lenient ones return null or a shared undefined value.
 */
#include "platform/json/value.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/errors/exceptions.hpp"

namespace Platform::Json {

std::string_view KindName(Kind kind) noexcept {
  switch (kind) {
    case Kind::Undefined:
      return "undefined";
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  return "undefined";
}

// Unlike `KindName`, this splits booleans by their value into "True" and "False", so it needs the
// whole value and not just its kind.
std::string_view ValueKindName(const Value& value) noexcept {
  switch (value.GetKind()) {
    case Kind::Undefined:
      return "Undefined";
    case Kind::Null:
      return "Null";
    case Kind::Boolean:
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

// Open addressing over member positions; a slot holds position + 1, 0 marks it free.
struct Object::Index {
  std::vector<std::uint32_t> slots;
  std::size_t mask = 0;

  static std::size_t Hash(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }

  // Keeping at least half of the slots free keeps probe runs short and guarantees the free slot
  // that ends a search for an absent name.
  bool HasRoomFor(std::size_t size) const noexcept { return size * 2 <= slots.size(); }

  // Probes linearly from the slot of the hash. A slot that already holds the same name is
  // overwritten, so inserting in ascending position leaves the last of the repeated names in the
  // index.
  void Insert(const std::vector<Member>& members, std::size_t position) {
    const std::string_view name = members[position].Name;
    for (std::size_t slot = Hash(name) & mask;; slot = (slot + 1) & mask) {
      if (slots[slot] == 0 || members[slots[slot] - 1].Name == name) {
        slots[slot] = static_cast<std::uint32_t>(position + 1);
        return;
      }
    }
  }

  // Reaching a free slot proves the name absent, because `Insert` would have used that slot.
  // Single entries are never cleared, as that would cut a probe run short.
  std::ptrdiff_t Lookup(const std::vector<Member>& members, std::string_view name) const noexcept {
    for (std::size_t slot = Hash(name) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t position = slots[slot] - 1;
      if (members[position].Name == name) return static_cast<std::ptrdiff_t>(position);
    }
    return -1;
  }

  // The capacity stays a power of two so that `mask` can replace a modulo. For 100 expected
  // members it doubles from 64 to 256, the first capacity that is at least 200, and the mask is
  // 255.
  static std::unique_ptr<Index> Build(const std::vector<Member>& members, std::size_t expectedSize) {
    auto index = std::make_unique<Index>();
    std::size_t capacity = 64;
    while (capacity < expectedSize * 2) capacity *= 2;
    index->slots.assign(capacity, 0);
    index->mask = capacity - 1;
    for (std::size_t position = 0; position < members.size(); ++position) index->Insert(members, position);
    return index;
  }
};

Object::Object(std::initializer_list<Member> members) : members_(members) {}

// The index is not copied; the copy builds its own when a lookup needs one.
Object::Object(const Object& other) : members_(other.members_) {}

// The index can move along because it stores positions and not addresses, and the members keep
// their positions in the moved vector.
Object::Object(Object&& other) noexcept
    : members_(std::move(other.members_)),
      index_(other.index_.exchange(nullptr, std::memory_order_relaxed)) {}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    // Copying first means that a failed allocation leaves this object unchanged.
    Object copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    DropIndex();
    members_ = std::move(other.members_);
    index_.store(other.index_.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
  }
  return *this;
}

Object::~Object() {
  DropIndex();
}

void Object::DropIndex() noexcept {
  delete index_.exchange(nullptr, std::memory_order_acq_rel);
}

// Const lookups may run at the same time on several threads, so each may build an index but only
// one is published. The acquire load pairs with the releasing exchange, so a thread that sees the
// pointer also sees the filled slots.
const Object::Index& Object::EnsureIndex() const {
  if (const Index* index = index_.load(std::memory_order_acquire)) return *index;
  auto built = Index::Build(members_, members_.size());
  Index* expected = nullptr;
  if (index_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    return *built.release();
  }
  // Another thread was first: the failed exchange put its index into `expected`, and `built` frees
  // the one made here.
  return *expected;
}

// Small objects are scanned from the back, so the last of several equal names wins, just as in the
// index. Returns -1 when the name is absent.
std::ptrdiff_t Object::FindPosition(std::string_view name) const noexcept {
  if (members_.size() > kIndexThreshold) return EnsureIndex().Lookup(members_, name);
  for (std::size_t position = members_.size(); position-- > 0;) {
    if (members_[position].Name == name) return static_cast<std::ptrdiff_t>(position);
  }
  return -1;
}

const Value* Object::Find(std::string_view name) const noexcept {
  const std::ptrdiff_t position = FindPosition(name);
  return position < 0 ? nullptr : &members_[static_cast<std::size_t>(position)].Value;
}

Value* Object::Find(std::string_view name) noexcept {
  const std::ptrdiff_t position = FindPosition(name);
  return position < 0 ? nullptr : &members_[static_cast<std::size_t>(position)].Value;
}

void Object::Add(std::string name, Value value) {
  members_.emplace_back(std::move(name), std::move(value));
  Index* index = index_.load(std::memory_order_relaxed);
  if (index == nullptr) return;
  // An index of 256 slots serves up to 128 members. The 129th causes a rebuild sized for 258,
  // which gives 1024 slots, so rebuilds become rarer as the object grows.
  if (index->HasRoomFor(members_.size())) {
    index->Insert(members_, members_.size() - 1);
  } else {
    delete index;
    index_.store(Index::Build(members_, members_.size() * 2).release(), std::memory_order_release);
  }
}

// Replaces the value in place, which leaves name and position, and so the index, valid. With
// repeated names only the last member changes. The returned reference lasts until the member
// vector next reallocates or loses members.
Value& Object::Set(std::string name, Value value) {
  const std::ptrdiff_t position = FindPosition(name);
  if (position >= 0) return members_[static_cast<std::size_t>(position)].Value = std::move(value);
  Add(std::move(name), std::move(value));
  return members_.back().Value;
}

bool Object::Remove(std::string_view name) {
  const auto removed = std::erase_if(members_, [name](const Member& member) { return member.Name == name; });
  // Erasing shifts the later members down, so the stored positions no longer match; the next
  // lookup that needs an index builds a new one.
  if (removed != 0) DropIndex();
  return removed != 0;
}

// Reallocation keeps the positions, so an existing index stays usable.
void Object::Reserve(std::size_t size) {
  members_.reserve(size);
}

// Member order does not matter, and a name counts with its last value: an object with a = 1 and
// then a = 2 equals one with only a = 2. Sizes are therefore not compared.
bool operator==(const Object& left, const Object& right) {
  // Looking every name up on the other side (both ways) also gives the right answer for repeated names.
  for (const Member& member : left) {
    const Value* other = right.Find(member.Name);
    if (other == nullptr || !(*other == *left.Find(member.Name))) return false;
  }
  return std::all_of(right.begin(), right.end(),
                     [&left](const Member& member) { return left.Contains(member.Name); });
}

Value::Value(Number value) noexcept : number_(std::move(value)), kind_(Kind::Number) {}

Value::Value(std::string value) noexcept : string_(std::move(value)), kind_(Kind::String) {}

Value::Value(Array value) noexcept : array_(std::move(value)), kind_(Kind::Array) {}

Value::Value(Object value) noexcept : object_(std::move(value)), kind_(Kind::Object) {}

// Copies `other`'s member into this unconstructed value, or moves it when `other` is an rvalue.
template <typename Source>
void Value::ConstructFrom(Source&& other) {
  // The union holds no live member yet, so the cases below create one with placement new. Calling
  // this on a value that still owns a string, array or object would leak it.
  kind_ = other.kind_;
  switch (kind_) {
    case Kind::Undefined:
    case Kind::Null:
      break;
    case Kind::Boolean:
      boolean_ = other.boolean_;
      break;
    case Kind::Number:
      new (&number_) Number(std::forward<Source>(other).number_);
      break;
    case Kind::String:
      new (&string_) std::string(std::forward<Source>(other).string_);
      break;
    case Kind::Array:
      new (&array_) Array(std::forward<Source>(other).array_);
      break;
    case Kind::Object:
      new (&object_) Object(std::forward<Source>(other).object_);
      break;
  }
}

Value::Value(const Value& other) {
  ConstructFrom(other);
}

Value::Value(Value&& other) noexcept {
  MoveFrom(other);
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this value (an element of it); take it out before destroying.
    Value taken(std::move(other));
    Destroy();
    MoveFrom(taken);
  }
  return *this;
}

// Needs a destroyed or never constructed target. Destroying the source's emptied member turns it
// into Undefined, so every moved-from value has that kind.
void Value::MoveFrom(Value& other) noexcept {
  ConstructFrom(std::move(other));
  other.Destroy();
}

// Ends the lifetime of the member named by `kind_`. Resetting the kind makes a second call do
// nothing.
void Value::Destroy() noexcept {
  switch (kind_) {
    case Kind::Undefined:
    case Kind::Null:
    case Kind::Boolean:
      break;
    case Kind::Number:
      number_.~Number();
      break;
    case Kind::String:
      string_.~basic_string();
      break;
    case Kind::Array:
      array_.~vector();
      break;
    case Kind::Object:
      object_.~Object();
      break;
  }
  kind_ = Kind::Undefined;
}

// One shared instance, so the lenient accessors can return a reference even when there is nothing
// to refer to.
const Value& Value::Undefined() noexcept {
  static const Value undefined;
  return undefined;
}

namespace {

// Gives messages such as "JSON value is string, not number".
[[noreturn]] void ThrowWrongKind(Kind actual, Kind expected) {
  std::string message = "JSON value is ";
  message.append(KindName(actual)).append(", not ").append(KindName(expected));
  throw InvalidOperationException(message);
}

}  // namespace

bool Value::AsBoolean() const {
  if (kind_ != Kind::Boolean) ThrowWrongKind(kind_, Kind::Boolean);
  return boolean_;
}

const Number& Value::AsNumber() const {
  if (kind_ != Kind::Number) ThrowWrongKind(kind_, Kind::Number);
  return number_;
}

const std::string& Value::AsString() const {
  if (kind_ != Kind::String) ThrowWrongKind(kind_, Kind::String);
  return string_;
}

std::string& Value::AsString() {
  // The const overload does the kind check; casting const away is valid because this object is not
  // const here.
  return const_cast<std::string&>(std::as_const(*this).AsString());
}

const Array& Value::AsArray() const {
  if (kind_ != Kind::Array) ThrowWrongKind(kind_, Kind::Array);
  return array_;
}

Array& Value::AsArray() {
  return const_cast<Array&>(std::as_const(*this).AsArray());
}

const Object& Value::AsObject() const {
  if (kind_ != Kind::Object) ThrowWrongKind(kind_, Kind::Object);
  return object_;
}

Object& Value::AsObject() {
  return const_cast<Object&>(std::as_const(*this).AsObject());
}

const Value* Value::Find(std::string_view name) const noexcept {
  return kind_ == Kind::Object ? object_.Find(name) : nullptr;
}

// Fails in two ways: `AsObject` throws `InvalidOperationException` when this is not an object, and
// a missing name throws `KeyNotFoundException`.
const Value& Value::At(std::string_view name) const {
  const Value* member = AsObject().Find(name);
  if (member == nullptr) throw KeyNotFoundException("JSON object has no member '" + std::string(name) + "'");
  return *member;
}

// A missing member and a value that is not an object both give Undefined, so lookups can be
// chained: in v["a"]["b"] a missing "a" just yields Undefined again.
const Value& Value::operator[](std::string_view name) const noexcept {
  const Value* found = Find(name);
  return found != nullptr ? *found : Undefined();
}

Value* Value::Find(std::string_view name) noexcept {
  return kind_ == Kind::Object ? object_.Find(name) : nullptr;
}

const Value& Value::ElementAt(std::size_t index) const noexcept {
  return kind_ == Kind::Array && index < array_.size() ? array_[index] : Undefined();
}

namespace {

// Not symmetric in its arguments, so swapping two array elements, or a name with its value,
// generally changes the result.
std::size_t Mix(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

// Must stay consistent with `operator==`: values that compare equal have to hash alike. A change
// to one usually needs a matching change to the other.
std::size_t Hash(const Value& value) {
  switch (value.kind_) {
    case Kind::Undefined:
      return 0x51;
    case Kind::Null:
      return 0x52;
    case Kind::Boolean:
      return value.boolean_ ? 0x53 : 0x54;
    case Kind::Number:
      return value.number_.Hash();
    case Kind::String:
      return std::hash<std::string>{}(value.string_);
    case Kind::Array: {
      std::size_t seed = 0x55 + value.array_.size();
      for (const Value& item : value.array_) seed = Mix(seed, Hash(item));
      return seed;
    }
    case Kind::Object: {
      // A sum does not depend on the order of the members.
      std::size_t sum = 0x56;
      for (const auto& member : value.object_) {
        // Skips members hidden by a later one of the same name, since equality ignores them too;
        // otherwise equal objects could get different hashes.
        if (value.object_.Find(member.Name) != &member.Value) continue;
        sum += Mix(std::hash<std::string_view>{}(member.Name), Hash(member.Value));
      }
      return sum;
    }
  }
  return 0;
}

// Kinds must match first, so Null never equals Undefined, while two Undefined values are equal.
// Arrays compare element by element in order, and nested values recurse through this operator.
bool operator==(const Value& left, const Value& right) {
  if (left.kind_ != right.kind_) return false;
  switch (left.kind_) {
    case Kind::Undefined:
    case Kind::Null:
      return true;
    case Kind::Boolean:
      return left.boolean_ == right.boolean_;
    case Kind::Number:
      return left.number_ == right.number_;
    case Kind::String:
      return left.string_ == right.string_;
    case Kind::Array:
      return left.array_ == right.array_;
    case Kind::Object:
      return left.object_ == right.object_;
  }
  return false;
}

}  // namespace Platform::Json

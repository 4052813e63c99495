#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/number.hpp"

namespace Platform::Json {

namespace Detail {
class DocumentBuilder;
}

class Value;
struct Member;

/// The elements of a JSON array, in document order.
using Array = std::vector<Value>;

/// Integer types that make JSON numbers: not bool, not the character types (a char is text, not a number).
template <typename T>
concept Integer =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
    !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

/// The kind of a JSON value. `Undefined` is the absence of a value (a member that is not there), which
/// is distinct from JSON null.
enum class Kind : std::uint8_t { Undefined, Null, Boolean, Number, String, Array, Object };

/// "undefined", "null", "boolean", "number", "string", "array" or "object".
std::string_view KindName(Kind kind) noexcept;

/// The kind of `value` as the stored form's messages name it: Undefined, Null, True, False, Number,
/// String, Array or Object.
std::string_view ValueKindName(const Value& value) noexcept;

/// The members of a JSON object in document order. Names may repeat (JSON allows it); lookup finds the
/// last member of a name. Lookup scans small objects and uses a hash index, built on first lookup, for
/// large ones; concurrent lookups on a shared object are safe, mutation needs exclusive access.
class Object {
 public:
  Object() noexcept = default;
  /// The members given, in their order.
  Object(std::initializer_list<Member> members);
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  /// Number of members, repeated names counted each time.
  std::size_t Size() const noexcept;
  bool Empty() const noexcept;
  /// Iteration over the members in document order.
  const Member* begin() const noexcept;
  const Member* end() const noexcept;
  /// The member at `index` in document order (no bounds check).
  const Member& operator[](std::size_t index) const noexcept;
  /// The value of the member at `index` in document order, for change in place (no bounds check).
  Value& ValueAt(std::size_t index) noexcept;

  /// The value of the last member named `name`, or nullptr.
  const Value* Find(std::string_view name) const noexcept;
  /// The value of the last member named `name`, or nullptr.
  Value* Find(std::string_view name) noexcept;
  /// Whether a member named `name` is there.
  bool Contains(std::string_view name) const noexcept { return Find(name) != nullptr; }

  /// Appends a member, even when the name is already there.
  void Add(std::string name, Value value);
  /// Replaces the value of the last member named `name`, or appends the member; returns the stored value.
  Value& Set(std::string name, Value value);
  /// Removes every member named `name`; returns whether there was one.
  bool Remove(std::string_view name);
  /// Makes room for `size` members without reallocation.
  void Reserve(std::size_t size);

  /// Equal when both have the same names with equal values, whatever the order of the members.
  friend bool operator==(const Object& left, const Object& right);

 private:
  friend class Detail::DocumentBuilder;
  struct Index;
  static constexpr std::size_t kIndexThreshold = 16;

  std::ptrdiff_t FindPosition(std::string_view name) const noexcept;
  const Index& EnsureIndex() const;
  void DropIndex() noexcept;

  std::vector<Member> members_;
  mutable std::atomic<Index*> index_{nullptr};
};

/// A JSON document or part of one: undefined, null, boolean, number, string, array or object. Copies
/// are deep, moves are cheap (a moved-from value is undefined), equality compares by value.
class Value {
 public:
  /// An undefined value (absent; not JSON null).
  Value() noexcept : kind_(Kind::Undefined) {}
  /// JSON null.
  Value(std::nullptr_t) noexcept : kind_(Kind::Null) {}
  Value(bool value) noexcept : boolean_(value), kind_(Kind::Boolean) {}
  Value(Number value) noexcept;
  /// A number made by the program from an integer.
  template <Integer T>
  Value(T value) : Value(MakeInteger(value)) {}
  /// A number made by the program from a double; throws `ArgumentOutOfRangeException` unless finite.
  Value(double value) : Value(Number::FromDouble(value)) {}
  Value(std::string value) noexcept;
  Value(std::string_view value) : string_(value), kind_(Kind::String) {}
  Value(const char* value) : string_(value), kind_(Kind::String) {}
  Value(Array value) noexcept;
  Value(Object value) noexcept;

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { Destroy(); }

  /// A shared undefined value, for lookups that find nothing.
  static const Value& Undefined() noexcept;

  /// The kind of the value; the Is... tests below ask for one kind each.
  Kind GetKind() const noexcept { return kind_; }
  bool IsUndefined() const noexcept { return kind_ == Kind::Undefined; }
  bool IsNull() const noexcept { return kind_ == Kind::Null; }
  bool IsBoolean() const noexcept { return kind_ == Kind::Boolean; }
  bool IsNumber() const noexcept { return kind_ == Kind::Number; }
  bool IsString() const noexcept { return kind_ == Kind::String; }
  bool IsArray() const noexcept { return kind_ == Kind::Array; }
  bool IsObject() const noexcept { return kind_ == Kind::Object; }

  /// The content of the kind named; each throws `InvalidOperationException` for any other kind.
  bool AsBoolean() const;
  const Number& AsNumber() const;
  const std::string& AsString() const;
  std::string& AsString();
  const Array& AsArray() const;
  Array& AsArray();
  const Object& AsObject() const;
  Object& AsObject();

  /// The content of the kind named, or nullptr for any other kind.
  const bool* IfBoolean() const noexcept { return kind_ == Kind::Boolean ? &boolean_ : nullptr; }
  const Number* IfNumber() const noexcept { return kind_ == Kind::Number ? &number_ : nullptr; }
  const std::string* IfString() const noexcept { return kind_ == Kind::String ? &string_ : nullptr; }
  const Array* IfArray() const noexcept { return kind_ == Kind::Array ? &array_ : nullptr; }
  Array* IfArray() noexcept { return kind_ == Kind::Array ? &array_ : nullptr; }
  const Object* IfObject() const noexcept { return kind_ == Kind::Object ? &object_ : nullptr; }
  Object* IfObject() noexcept { return kind_ == Kind::Object ? &object_ : nullptr; }

  /// The value of the last member named `name`; nullptr when absent or when this is not an object.
  const Value* Find(std::string_view name) const noexcept;
  /// The value of the last member named `name`; nullptr when absent or when this is not an object.
  Value* Find(std::string_view name) noexcept;
  /// The value of the last member named `name`. Throws `InvalidOperationException` when this is not an
  /// object and `KeyNotFoundException` when it has no such member.
  const Value& At(std::string_view name) const;
  /// The member named `name`, or the undefined value when absent or when this is not an object.
  const Value& operator[](std::string_view name) const noexcept;
  const Value& operator[](const char* name) const noexcept { return (*this)[std::string_view(name)]; }
  /// The element at `index`, or the undefined value when out of range or when this is not an array.
  template <Integer T>
  const Value& operator[](T index) const noexcept {
    if constexpr (std::is_signed_v<T>) {
      if (index < 0) return Undefined();
    }
    return ElementAt(static_cast<std::size_t>(index));
  }

  /// A hash that values equal by == share: numbers by their exact value, objects whatever their member
  /// order (a repeated name counts with its last value, as lookups see it).
  friend std::size_t Hash(const Value& value);

  /// Equality by value: numbers by their exact decimal value, objects whatever their member order.
  friend bool operator==(const Value& left, const Value& right);

 private:
  friend class Detail::DocumentBuilder;

  template <Integer T>
  static Number MakeInteger(T value) {
    if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
      return Number::FromInt64(static_cast<std::int64_t>(value));
    } else {
      if (value <= static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
        return Number::FromInt64(static_cast<std::int64_t>(value));
      }
      return Number::FromText(std::to_string(value));
    }
  }

  const Value& ElementAt(std::size_t index) const noexcept;
  void Destroy() noexcept;
  void MoveFrom(Value& other) noexcept;
  template <typename Source>
  void ConstructFrom(Source&& other);

  union {
    bool boolean_;
    Number number_;
    std::string string_;
    Array array_;
    Object object_;
  };
  Kind kind_;
};

/// One member of a JSON object.
struct Member {
  Member() = default;
  /// A member from anything that makes its name and its value, moved where they are temporaries.
  template <typename NameArgument, typename ValueArgument>
  Member(NameArgument&& name, ValueArgument&& value)
      : Name(std::forward<NameArgument>(name)), Value(std::forward<ValueArgument>(value)) {}

  std::string Name;
  Json::Value Value;
};

inline std::size_t Object::Size() const noexcept {
  return members_.size();
}
inline bool Object::Empty() const noexcept {
  return members_.empty();
}
inline const Member* Object::begin() const noexcept {
  return members_.data();
}
inline const Member* Object::end() const noexcept {
  return members_.data() + members_.size();
}
inline const Member& Object::operator[](std::size_t index) const noexcept {
  return members_[index];
}
inline Value& Object::ValueAt(std::size_t index) noexcept {
  return members_[index].Value;
}

}  // namespace Platform::Json

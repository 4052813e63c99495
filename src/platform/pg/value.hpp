#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime/date_time.hpp"
#include "platform/pg/db_type.hpp"
#include "platform/uuid/uuid.hpp"

namespace Platform::Json {
class Value;
}

namespace Platform::Pg {

/// A parameter value in PostgreSQL's text form. Default-constructed it is absent (refused when a
/// command runs); `Null()` is an explicit SQL NULL. Vectors become one-dimensional array literals.
class Value {
 public:
  Value() = default;
  Value(bool value);
  Value(int32_t value);
  Value(int64_t value);
  Value(double value);
  Value(std::string value);
  Value(std::string_view value);
  Value(const char* value);
  Value(const Uuid& value);
  /// Sent as the wall-clock value (timestamp without time zone).
  Value(const DateTime& value);
  /// Sent with its offset (timestamp with time zone).
  Value(const DateTimeOffset& value);
  Value(const Json::Value& value);

  template <typename T>
  Value(const std::vector<T>& items) {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(Value(item).Text());
    *this = FromArray(texts, Value(T{}).NaturalType());
  }

  template <typename T>
  Value(const std::vector<std::optional<T>>& items) {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(item ? Value(*item).Text() : std::nullopt);
    *this = FromArray(texts, Value(T{}).NaturalType());
  }

  static Value Null();
  /// A value given as its PostgreSQL text form (a uuid, a timestamp, a json document...).
  static Value FromText(std::string text, DbType naturalType = DbType::Unknown);
  /// A one-dimensional array of elements given in their text form (none for NULL).
  static Value FromArray(const std::vector<std::optional<std::string>>& items, DbType elementType);

  bool IsAbsent() const { return absent_; }
  bool IsNull() const { return !absent_ && !text_; }
  /// The text sent to the server; empty for NULL and for an absent value.
  const std::optional<std::string>& Text() const { return text_; }
  /// The type this value is sent as when its parameter names none.
  DbType NaturalType() const { return naturalType_; }

  bool operator==(const Value&) const = default;

 private:
  Value(std::string text, DbType naturalType);

  bool absent_ = true;
  std::optional<std::string> text_;
  DbType naturalType_ = DbType::Unknown;
};

/// Whether `value`, sent as `type`, holds U+0000: libpq sends text as C strings, which end at the first NUL,
/// and PostgreSQL's text cannot hold it (nor jsonb its escape "\u0000", which json and jsonb values are
/// refused for alike).
bool HoldsNulCharacter(const Value& value, DbType type);

/// The elements of a one-dimensional array in PostgreSQL's text form ("{a,"b c",NULL}").
/// Throws `FormatException` for text that is not one.
std::vector<std::optional<std::string>> ParseArrayText(std::string_view text);

}  // namespace Platform::Pg

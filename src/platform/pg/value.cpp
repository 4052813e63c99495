/*
 * Turns C++ values into the text form PostgreSQL reads, and reads its array text back into
 * elements. The typed constructors funnel into one private constructor that stores the text
 * together with a natural type, so null handling and type reporting work alike for every source
 * type. Array text is written by quoting each present element and is parsed by undoing that
 * quoting. The NUL check builds on the same parser to look inside json arrays.
 */
#include "platform/pg/value.hpp"

#include <charconv>
#include <cmath>

#include "platform/errors/exceptions.hpp"
#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

namespace Platform::Pg {
namespace {

// Without a precision, `to_chars` writes the shortest digits that read back as the same double
// (0.1 gives "0.1"), which fits the 32 bytes. NaN and the infinities are spelled out first because
// PostgreSQL expects these exact words.
std::string DoubleText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

void AppendQuotedElement(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

bool IsJson(DbType type) {
  return type == DbType::Json || type == DbType::Jsonb;
}

// The character after a backslash is skipped, so an escaped backslash followed by plain "u0000" is
// not mistaken for the escape.
bool JsonTextHoldsNul(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text.substr(i + 1, 5) == "u0000") return true;
    ++i;
  }
  return false;
}

}  // namespace

bool HoldsNulCharacter(const Value& value, DbType type) {
  const auto& text = value.Text();
  if (!text) return false;
  if (text->find('\0') != std::string::npos) return true;
  if (IsJson(type)) return JsonTextHoldsNul(*text);
  if (!IsArray(type) || !IsJson(ElementType(type))) return false;
  // Elements are unquoted before the scan: array quoting doubles each backslash, so in the raw
  // text the escape would look like an escaped backslash. Malformed array text makes the parser's
  // `FormatException` leave this function.
  for (const auto& item : ParseArrayText(*text)) {
    if (item && JsonTextHoldsNul(*item)) return true;
  }
  return false;
}

Value::Value(bool value) : Value(value ? "true" : "false", DbType::Boolean) {}
Value::Value(int32_t value) : Value(std::to_string(value), DbType::Integer) {}
Value::Value(int64_t value) : Value(std::to_string(value), DbType::Bigint) {}
Value::Value(double value) : Value(DoubleText(value), DbType::Double) {}
Value::Value(std::string value) : Value(std::move(value), DbType::Text) {}
Value::Value(std::string_view value) : Value(std::string(value)) {}
// Without this overload a string literal would convert to bool, a built-in conversion that
// outranks those to the string types. The pointer must not be null.
Value::Value(const char* value) : Value(std::string(value)) {}

Value::Value(const Uuid& value) : Value(value.ToString(), DbType::Uuid) {}
Value::Value(const DateTime& value)
    : Value(value.SpecifyKind(DateTimeKind::Unspecified).ToString(), DbType::Timestamp) {}
Value::Value(const DateTimeOffset& value) : Value(value.ToString(), DbType::TimestampTz) {}
Value::Value(const Json::Value& value) : Value(Json::Write(value), DbType::Jsonb) {}

// Clearing `absent_` while `text_` stays empty is what tells NULL from a value never given.
Value Value::Null() {
  Value value;
  value.absent_ = false;
  return value;
}

Value::Value(std::string text, DbType naturalType) : absent_(false), text_(std::move(text)), naturalType_(naturalType) {}

Value Value::FromText(std::string text, DbType naturalType) { return Value(std::move(text), naturalType); }

Value Value::FromArray(const std::vector<std::optional<std::string>>& items, DbType elementType) {
  std::string text = "{";
  for (const auto& item : items) {
    if (text.size() > 1) text.push_back(',');
    // Present elements are always quoted, so the string "NULL", an empty string or one with a
    // comma stays distinct from a bare NULL.
    if (item) {
      AppendQuotedElement(text, *item);
    } else {
      text += "NULL";
    }
  }
  text.push_back('}');
  return FromText(std::move(text), elementType == DbType::Unknown ? DbType::Unknown : DbType::Array | elementType);
}

std::vector<std::optional<std::string>> ParseArrayText(std::string_view text) {
  auto fail = [&] { throw FormatException("Not a one-dimensional array literal: " + std::string(text)); };
  if (text.size() < 2 || text.front() != '{' || text.back() != '}') fail();
  std::vector<std::optional<std::string>> items;
  size_t i = 1;
  const size_t end = text.size() - 1;
  if (i == end) return items;
  for (;;) {
    // Reached with `i` at the closing brace only after a comma, so "{a,}" is refused.
    if (i >= end) fail();
    if (text[i] == '"') {
      std::string item;
      for (++i;; ++i) {
        if (i >= end) fail();
        if (text[i] == '\\') {
          if (++i >= end) fail();
          item.push_back(text[i]);
        } else if (text[i] == '"') {
          ++i;
          break;
        } else {
          item.push_back(text[i]);
        }
      }
      items.emplace_back(std::move(item));
    } else {
      auto stop = text.find(',', i);
      if (stop == std::string_view::npos || stop > end) stop = end;
      auto item = text.substr(i, stop - i);
      // An unquoted element cannot be empty, and a leading brace would mean a nested array.
      if (item.empty() || item.front() == '{') fail();
      if (item == "NULL") {
        items.emplace_back(std::nullopt);
      } else {
        items.emplace_back(std::string(item));
      }
      i = stop;
    }
    if (i == end) break;
    // Only a comma may follow a closing quote here, so {"a"b} is refused.
    if (text[i] != ',') fail();
    ++i;
  }
  return items;
}

}  // namespace Platform::Pg

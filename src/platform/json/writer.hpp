#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json/value.hpp"

namespace Platform::Json {

/// How `Write` writes. Output is always compact (no white space between tokens).
struct WriteOptions {
  /// Most nested arrays and objects allowed; deeper values throw `InvalidOperationException`.
  std::size_t maxDepth = 64;
};

/// The compact JSON text of `value`: numbers as their text, strings escaped as `WriteString` does,
/// object members in order. Undefined members of objects are left out and undefined elements of arrays
/// written as null; an undefined `value` itself throws `InvalidOperationException`.
std::string Write(const Value& value, const WriteOptions& options = {});
/// Appends the compact JSON text of `value` to `out` (see the other overload).
void Write(const Value& value, std::string& out, const WriteOptions& options = {});

/// Appends `text` as a quoted JSON string to `out` (see `WriteEscaped`).
void WriteString(std::string_view text, std::string& out);
/// Appends `text` escaped for use inside a JSON string, without the quotes. Escapes the quotation
/// mark, the reverse solidus and control characters (short forms \b \t \n \f \r where JSON has
/// them), lone surrogates and unassigned code points as \uXXXX, and characters beyond the Basic
/// Multilingual Plane as a pair of surrogate escapes; everything else, HTML-sensitive characters
/// included, stays as it is. Bytes that are not UTF-8 are written as \uFFFD.
void WriteEscaped(std::string_view text, std::string& out);

}  // namespace Platform::Json

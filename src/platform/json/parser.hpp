#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors/exceptions.hpp"
#include "platform/json/value.hpp"

namespace Platform::Json {

/// The JSON error: text that is not valid JSON, or (from `Bind`) JSON that does not fit the contract of
/// the record it is read into. The message names the fault and where it is: "<reason> at line L, column C
/// (byte offset N)"; lines and columns count from 1, columns in bytes.
class ParseError : public FormatException {
 public:
  ParseError(std::string reason, std::size_t offset, std::size_t line, std::size_t column);
  std::string_view TypeName() const noexcept override { return "ParseError"; }

  /// The fault alone, without its position ("trailing comma", "invalid UTF-8", ...).
  const std::string& Reason() const noexcept { return reason_; }
  /// Bytes from the start of the text to the fault.
  std::size_t Offset() const noexcept { return offset_; }
  /// Line of the fault, from 1.
  std::size_t Line() const noexcept { return line_; }
  /// Byte within the line of the fault, from 1.
  std::size_t Column() const noexcept { return column_; }

 private:
  std::string reason_;
  std::size_t offset_;
  std::size_t line_;
  std::size_t column_;
};

/// How strictly `Parse` reads. The defaults are strict JSON with the nesting limit of API bodies.
struct ParseOptions {
  /// Most nested arrays and objects allowed; one more is an error.
  std::size_t maxDepth = 64;
  /// Accept // and /* */ comments.
  bool allowComments = false;
  /// Accept a comma after the last element or member.
  bool allowTrailingCommas = false;
};

/// Parses one JSON document: a single value, optionally surrounded by white space and preceded by a
/// UTF-8 byte order mark. Strings must be valid UTF-8. Throws `ParseError`.
Value Parse(std::string_view text, const ParseOptions& options = {});

}  // namespace Platform::Json

/*
 * Parses JSON text into a Value by driving Boost.JSON's basic_parser with a DocumentBuilder as its
 * handler, and words parse failures as ParseError. An error code and a byte offset first become a
 * short reason, chosen partly by looking at the text around the offset. The offset is then turned
 * into a line and column, and the exception is thrown with all of them.
 */
#include "platform/json/parser.hpp"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <utility>

#include "platform/json/document_builder.hpp"

namespace Platform::Json {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Walks back from the byte before `offset` and returns a one-byte view, or an empty view when only
// white space precedes, so the caller can compare the result with "," in either case.
std::string_view LastNonSpaceBefore(std::string_view text, std::size_t offset) {
  while (offset > 0) {
    const char c = text[--offset];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return text.substr(offset, 1);
  }
  return {};
}

// The order of the tests matters: the end check comes first so that the byte can be read. In "[1,
// ]" the fault is at offset 4, and the last non-space byte before it is the comma, hence "trailing
// comma".
std::string DescribeSyntaxError(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return "unexpected end of text";
  // Where char is signed, bytes from 0x80 up would be negative and be reported as control
  // characters.
  const unsigned char c = static_cast<unsigned char>(text[offset]);
  if (c >= 0x80) return "invalid UTF-8";
  if (c == '/') return "comments are not allowed";
  if ((c == ']' || c == '}') && LastNonSpaceBefore(text, offset) == ",") return "trailing comma";
  if (c < 0x20) return "unexpected control character";
  return std::string("unexpected character '").append(1, static_cast<char>(c)).append("'");
}

std::string DescribeError(const boost::json::error_code& code, std::string_view text, std::size_t offset,
                          const ParseOptions& options) {
  using boost::json::error;
  if (code == error::syntax) return DescribeSyntaxError(text, offset);
  if (code == error::incomplete) return "unexpected end of text";
  if (code == error::too_deep) return "nesting deeper than " + std::to_string(options.maxDepth) + " levels";
  if (code == error::exponent_overflow) return "exponent too large";
  if (code == error::extra_data) return "unexpected text after the JSON value";
  return code.message();
}

}  // namespace

// The base class is initialised before the members, so the message is built from `reason` before
// it is moved into `reason_`.
ParseError::ParseError(std::string reason, std::size_t offset, std::size_t line, std::size_t column)
    : FormatException(reason + " at line " + std::to_string(line) + ", column " + std::to_string(column) +
                      " (byte offset " + std::to_string(offset) + ")"),
      reason_(std::move(reason)),
      offset_(offset),
      line_(line),
      column_(column) {}

namespace Detail {

// Settings not assigned here keep Boost's defaults, under which invalid UTF-8 is rejected.
boost::json::parse_options ToBoostOptions(const ParseOptions& options) {
  boost::json::parse_options boostOptions;
  boostOptions.max_depth = options.maxDepth;
  boostOptions.allow_comments = options.allowComments;
  boostOptions.allow_trailing_commas = options.allowTrailingCommas;
  return boostOptions;
}

std::size_t ValueStart(std::string_view text) noexcept {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

void ThrowParseError(const boost::json::error_code& error, std::string_view text, std::size_t offset,
                     const ParseOptions& options) {
  ThrowParseError(DescribeError(error, text, offset, options), text, offset);
}

void ThrowParseError(std::string reason, std::string_view text, std::size_t offset) {
  // An offset past the end would make `substr` throw `std::out_of_range` instead of the intended
  // error.
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  // With a line break at byte 1 and the fault at byte 4, the column is 4 - 1 = 3; on the first
  // line there is no break to subtract, so it is the offset plus one.
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  throw ParseError(std::move(reason), offset, line, column);
}

}  // namespace Detail

Value Parse(std::string_view text, const ParseOptions& options) {
  boost::json::basic_parser<Detail::DocumentBuilder> parser(Detail::ToBoostOptions(options));
  Detail::RunParser(parser, text, options, [](std::size_t) {});
  // The builder lives inside the parser, so the result is taken while the parser still exists.
  return parser.handler().TakeResult();
}

}  // namespace Platform::Json

/*
 * Builds a Value tree from JSON text by running Boost.JSON's event parser over it, and turns
 * failures into exceptions with a reason and a position. Parse skips a byte order mark, translates
 * the options and feeds the rest of the text in a single call. Events leave finished values on the
 * handler's stack, and a successful parse ends with exactly one, which TakeResult moves out.
 * Strings, names and numbers share one buffer for partial tokens, so it must be empty again before
 * the next token starts. After a failure, the offset where parsing stopped chooses the wording and
 * is converted to line and column.
 */
#include "platform/json/parser.hpp"

#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <iterator>
#include <utility>
#include <vector>

namespace Platform::Json {

namespace Detail {

// Receives Boost.JSON's parse events and builds the document bottom-up on one stack: a finished array
// or object takes its elements (and, for objects, the interleaved names) off the top of the stack.
class DocumentBuilder {
 public:
  // Boost.JSON looks these four limits up by name in its handler. The largest size_t removes any
  // practical limit; nesting depth is limited separately, in Parse.
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  using ErrorCode = boost::json::error_code;
  using Text = boost::json::string_view;

  DocumentBuilder() { stack_.reserve(64); }

  // Call once, and only after a parse without error: the stack must not be empty, and the value is
  // moved out.
  Value TakeResult() { return std::move(stack_.back()); }

  // Openings need no bookkeeping because the closing events bring the element count. Returning
  // true lets the parse go on.
  bool on_document_begin(ErrorCode&) { return true; }
  bool on_document_end(ErrorCode&) { return true; }
  bool on_array_begin(ErrorCode&) { return true; }
  bool on_object_begin(ErrorCode&) { return true; }

  // For [1,[2,3]] the stack holds 1, 2, 3 when the inner array ends with size 2; the last two
  // become one value, and the outer array then also ends with size 2. Size 0 takes nothing and
  // pushes an empty array.
  bool on_array_end(std::size_t size, ErrorCode&) {
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(size);
    Array array(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.erase(first, stack_.end());
    stack_.emplace_back(std::move(array));
    return true;
  }

  bool on_object_end(std::size_t size, ErrorCode&) {
    // A member takes two entries, name then value, so {"a":1,"b":2} ends with size 2 and begins
    // four entries below the top.
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(2 * size);
    Object object;
    object.members_.reserve(size);
    for (auto entry = first; entry != stack_.end(); entry += 2) {
      // The name was pushed by on_key as a string value, so string_ can be read without a kind
      // check. A fresh object has no index yet, so filling members_ directly leaves nothing out of
      // step.
      object.members_.emplace_back(std::move(entry->string_), std::move(entry[1]));
    }
    stack_.erase(first, stack_.end());
    stack_.emplace_back(std::move(object));
    return true;
  }

  bool on_string_part(Text piece, std::size_t, ErrorCode&) {
    pieces_.append(piece.data(), piece.size());
    return true;
  }

  bool on_string(Text piece, std::size_t, ErrorCode&) {
    // An empty buffer means the token came whole, so its text goes into the value without a
    // temporary string.
    if (pieces_.empty()) {
      stack_.emplace_back(std::string_view(piece.data(), piece.size()));
    } else {
      stack_.emplace_back(Joined(piece));
    }
    return true;
  }

  bool on_key_part(Text piece, std::size_t size, ErrorCode& error) {
    return on_string_part(piece, size, error);
  }
  bool on_key(Text piece, std::size_t size, ErrorCode& error) { return on_string(piece, size, error); }

  bool on_number_part(Text piece, ErrorCode&) {
    pieces_.append(piece.data(), piece.size());
    return true;
  }

  bool on_int64(std::int64_t value, Text piece, ErrorCode&) {
    if (pieces_.empty()) {
      stack_.emplace_back(Number::FromValidInteger({piece.data(), piece.size()}, value));
    } else {
      stack_.emplace_back(Number::FromValidInteger(Joined(piece), value));
    }
    return true;
  }

  // Beyond the int64 range Boost's own double is not always the nearest one; work the number out anew.
  bool on_uint64(std::uint64_t, Text piece, ErrorCode&) { return AddNumberText(piece); }
  bool on_double(double, Text piece, ErrorCode&) { return AddNumberText(piece); }

  bool on_bool(bool value, ErrorCode&) {
    stack_.emplace_back(value);
    return true;
  }

  bool on_null(ErrorCode&) {
    stack_.emplace_back(nullptr);
    return true;
  }

  bool on_comment_part(Text, ErrorCode&) { return true; }
  bool on_comment(Text, ErrorCode&) { return true; }

 private:
  bool AddNumberText(Text piece) {
    if (pieces_.empty()) {
      stack_.emplace_back(Number::FromValidText({piece.data(), piece.size()}));
    } else {
      stack_.emplace_back(Number::FromValidText(Joined(piece)));
    }
    return true;
  }

  // The whole token when Boost handed it over in pieces (only when the input itself came in pieces).
  std::string Joined(Text last) {
    if (pieces_.empty()) return std::string(last.data(), last.size());
    std::string whole = std::move(pieces_);
    // A moved-from string has unspecified content, and any leftover would be put in front of the
    // next token.
    pieces_.clear();
    whole.append(last.data(), last.size());
    return whole;
  }

  // Values not yet claimed by an enclosing array or object; member names wait here too, as string
  // values.
  std::vector<Value> stack_;
  // Earlier parts of the current token; empty between tokens.
  std::string pieces_;
};

}  // namespace Detail

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The byte at `offset` itself is not looked at. The result is one character, or empty when only
// white space comes before.
std::string_view LastNonSpaceBefore(std::string_view text, std::size_t offset) {
  while (offset > 0) {
    const char c = text[--offset];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return text.substr(offset, 1);
  }
  return {};
}

std::string DescribeSyntaxError(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return "unexpected end of text";
  // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
  // below.
  const unsigned char c = static_cast<unsigned char>(text[offset]);
  if (c >= 0x80) return "invalid UTF-8";
  if (c == '/') return "comments are not allowed";
  // In "[1, ]" the fault is at the bracket, so only looking back past the space reveals the comma.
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

[[noreturn]] void ThrowAt(std::string reason, std::string_view text, std::size_t offset) {
  // Keeps substr from throwing when the offset lies past the end.
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  // The newline's own offset counts as column 0 of the next line: a fault at offset 5 after a
  // newline at offset 3 is in column 2.
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  throw ParseError(std::move(reason), offset, line, column);
}

}  // namespace

// The base class is initialised before the members, so the message is complete before reason_
// takes the string over.
ParseError::ParseError(std::string reason, std::size_t offset, std::size_t line, std::size_t column)
    : FormatException(reason + " at line " + std::to_string(line) + ", column " + std::to_string(column) +
                      " (byte offset " + std::to_string(offset) + ")"),
      reason_(std::move(reason)),
      offset_(offset),
      line_(line),
      column_(column) {}

Value Parse(std::string_view text, const ParseOptions& options) {
  const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  boost::json::parse_options boostOptions;
  boostOptions.max_depth = options.maxDepth;
  boostOptions.allow_comments = options.allowComments;
  boostOptions.allow_trailing_commas = options.allowTrailingCommas;
  boost::json::basic_parser<Detail::DocumentBuilder> parser(boostOptions);
  boost::json::error_code error;
  // Passing false says that no more text follows, so a truncated document is an error. Adding
  // `start` makes the offset count from the beginning of the caller's text, byte order mark
  // included.
  const std::size_t consumed =
      start + parser.write_some(false, text.data() + start, text.size() - start, error);
  if (error) ThrowAt(DescribeError(error, text, consumed, options), text, consumed);
  // write_some stops after one complete value without an error, so "{} x" gets here with 3 of 4
  // bytes consumed.
  if (consumed != text.size()) ThrowAt("unexpected text after the JSON value", text, consumed);
  return parser.handler().TakeResult();
}

}  // namespace Platform::Json

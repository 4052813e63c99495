#pragma once

#include <boost/json/basic_parser.hpp>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/parser.hpp"
#include "platform/json/value.hpp"

// What the document parser and the record binder share: the builder of documents from Boost.JSON's
// parse events and the run of Boost's parser over a whole text.
namespace Platform::Json::Detail {

// What Boost.JSON asks of every parse handler beyond its events: no limits but the nesting depth, and
// nothing to do at the document's ends or for comments (which the options refuse anyway).
struct ParseHandlerBase {
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  using ErrorCode = boost::json::error_code;
  using Text = boost::json::string_view;

  bool on_document_begin(ErrorCode&) { return true; }
  bool on_document_end(ErrorCode&) { return true; }
  bool on_comment_part(Text, ErrorCode&) { return true; }
  bool on_comment(Text, ErrorCode&) { return true; }
};

// Receives Boost.JSON's parse events and builds the document bottom-up on one stack: a finished array
// or object takes its elements (and, for objects, the interleaved names) off the top of the stack.
class DocumentBuilder : public ParseHandlerBase {
 public:
  // Room for most documents within glibc's per-thread cache (requests up to 1,032 bytes), where a larger
  // first block would cost a trip to the arena on every parse.
  DocumentBuilder() { stack_.reserve(1024 / sizeof(Value)); }

  /// The value just completed; the builder is then ready for the next one.
  Value TakeResult() {
    Value result = std::move(stack_.back());
    stack_.pop_back();
    return result;
  }

  bool on_array_begin(ErrorCode&) { return true; }
  bool on_object_begin(ErrorCode&) { return true; }

  bool on_array_end(std::size_t size, ErrorCode&) {
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(size);
    Array array(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
    stack_.erase(first, stack_.end());
    stack_.emplace_back(std::move(array));
    return true;
  }

  bool on_object_end(std::size_t size, ErrorCode&) {
    const auto first = stack_.end() - static_cast<std::ptrdiff_t>(2 * size);
    Object object;
    object.members_.reserve(size);
    for (auto entry = first; entry != stack_.end(); entry += 2) {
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
    pieces_.clear();
    whole.append(last.data(), last.size());
    return whole;
  }

  std::vector<Value> stack_;
  std::string pieces_;
};


/// Boost's parser options for `options`.
boost::json::parse_options ToBoostOptions(const ParseOptions& options);

/// Where the JSON value of `text` begins: after a UTF-8 byte order mark, when there is one.
std::size_t ValueStart(std::string_view text) noexcept;

/// The ParseError for Boost's `error` at `offset` of `text`.
[[noreturn]] void ThrowParseError(const boost::json::error_code& error, std::string_view text, std::size_t offset,
                                  const ParseOptions& options);
/// A ParseError with `reason` at `offset` of `text`.
[[noreturn]] void ThrowParseError(std::string reason, std::string_view text, std::size_t offset);

/// Runs `parser` over the whole of `text`, which must hold exactly one JSON value. When the handler stops
/// the parse (it sets Boost's `error::exception`), `onHandlerStop(offset)` is called and must throw.
template <typename Handler, typename OnHandlerStop>
void RunParser(boost::json::basic_parser<Handler>& parser, std::string_view text, const ParseOptions& options,
               OnHandlerStop&& onHandlerStop) {
  const std::size_t start = ValueStart(text);
  boost::json::error_code error;
  const std::size_t consumed = start + parser.write_some(false, text.data() + start, text.size() - start, error);
  if (error == boost::json::error::exception) onHandlerStop(consumed);
  if (error) ThrowParseError(error, text, consumed, options);
  if (consumed != text.size()) ThrowParseError("unexpected text after the JSON value", text, consumed);
}

}  // namespace Platform::Json::Detail

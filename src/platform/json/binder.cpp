/*
 * Binds JSON text to typed records in one parse and converts integer text to 64-bit values.
 * `BindText` runs the parser with a `Binder` as its handler; the handler asks the current frame
 * where the next value goes, then calls the rule of that slot for the kind of token that arrived.
 * Rules for nested records and lists call back through `BeginRecord` and `BeginList`, which push
 * the frame that the matching end event pops. Outside normal delivery the handler is either
 * capturing a value or skipping one, and the two never overlap.
 */
#include <algorithm>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <exception>
#include <string>
#include <vector>

#include "platform/json/contract_reader.hpp"
#include "platform/json/document_builder.hpp"

namespace Platform::Json::Detail {

// Receives Boost.JSON's parse events and writes each value straight into the member it belongs to. Values
// taken whole (`SlotRules::Take`) go through the document builder; members the contract does not read are
// skipped with everything inside them. A failure is kept and stops the parse, so that it can be reported
// with the offset where it happened.
class Binder : public ParseHandlerBase {
 public:
  // The root slot starts out as the pending one, so the first value needs no key. The reserve only
  // saves reallocations; deeper nesting still works.
  explicit Binder(Slot root) : pending_(root) { frames_.reserve(16); }
  Binder(const Binder&) = delete;
  Binder& operator=(const Binder&) = delete;

  void PushRecord(const RecordRules& rules, void* record) { frames_.push_back({&rules, nullptr, record, 0}); }
  void PushList(const ListRules& rules, void* list) { frames_.push_back({nullptr, &rules, list, 0}); }

  // An error caught from a rule is rethrown unchanged and without the offset. `reason_` is set
  // only by a `Mismatch`, so it is empty when the parser itself rejected the text.
  [[noreturn]] void ThrowStop(std::string_view text, std::size_t offset) const {
    if (failure_) std::rethrow_exception(failure_);
    ThrowParseError(reason_, text, offset);
  }

  bool on_object_begin(ErrorCode& error) { return OnBegin(error, &SlotRules::ObjectBegin); }
  bool on_array_begin(ErrorCode& error) { return OnBegin(error, &SlotRules::ArrayBegin); }
  bool on_object_end(std::size_t size, ErrorCode& error) {
    return OnEnd(error, [&] { return builder_.on_object_end(size, error); });
  }
  bool on_array_end(std::size_t size, ErrorCode& error) {
    return OnEnd(error, [&] { return builder_.on_array_end(size, error); });
  }

  bool on_key_part(Text piece, std::size_t size, ErrorCode& error) { return OnPart(piece, size, error); }
  bool on_key(Text piece, std::size_t size, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_key(piece, size, error);
    if (skipping_) return true;
    Frame& frame = frames_.back();
    // On success this sets both `pending_`, which the member's value will use, and the frame's
    // position, which `Path` turns into a name.
    if (!frame.Record->FindMember(frame.Target, Whole(piece), pending_, frame.Position)) {
      skipping_ = true;
      skipDepth_ = 0;
    }
    // Cleared only after the lookup, because the name may be a view into `pieces_`.
    pieces_.clear();
    return true;
  }

  bool on_string_part(Text piece, std::size_t size, ErrorCode& error) { return OnPart(piece, size, error); }
  bool on_string(Text piece, std::size_t size, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_string(piece, size, error);
    return OnScalar(
        error, [&](std::string_view text) { builder_.on_string(Text(text.data(), text.size()), size, error); },
        [&](const Slot& slot, std::string_view text) { Deliver(slot, slot.Rules->String, text); }, piece);
  }

  bool on_number_part(Text piece, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_number_part(piece, error);
    if (!skipping_) pieces_.append(piece.data(), piece.size());
    return true;
  }
  bool on_int64(std::int64_t value, Text piece, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_int64(value, piece, error);
    return OnNumber(error, piece, [&](Text text) { builder_.on_int64(value, text, error); });
  }
  bool on_uint64(std::uint64_t value, Text piece, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_uint64(value, piece, error);
    return OnNumber(error, piece, [&](Text text) { builder_.on_uint64(value, text, error); });
  }
  bool on_double(double value, Text piece, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_double(value, piece, error);
    return OnNumber(error, piece, [&](Text text) { builder_.on_double(value, text, error); });
  }

  bool on_bool(bool value, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_bool(value, error);
    return OnScalar(
        error, [&](std::string_view) { builder_.on_bool(value, error); },
        [&](const Slot& slot, std::string_view) { Deliver(slot, slot.Rules->Boolean, value); }, {});
  }
  bool on_null(ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_null(error);
    return OnScalar(
        error, [&](std::string_view) { builder_.on_null(error); },
        [&](const Slot& slot, std::string_view) { Deliver(slot, slot.Rules->Null); }, {});
  }

 private:
  // Exactly one of `Record` and `List` is non-null, and it tells which meaning `Position` has.
  struct Frame {
    const RecordRules* Record;
    const ListRules* List;
    void* Target;
    // A record's member being read, or the number of elements a list has so far.
    std::size_t Position;
  };

  // Turns an exception from a rule into a parser error, keeping the details for `ThrowStop`. The
  // path is built here, while `frames_` still describes the place of the failure.
  template <typename Step>
  bool Guard(ErrorCode& error, Step&& step) {
    try {
      step();
      return true;
    } catch (Mismatch& mismatch) {
      reason_ = std::move(mismatch.Reason) + " for " + Path();
    } catch (...) {
      failure_ = std::current_exception();
    }
    error = boost::json::error::exception;
    return false;
  }

  // Call this once per value: for a list it appends a new element each time. For a record or the
  // root it returns the slot already waiting.
  Slot NextSlot() {
    if (frames_.empty() || frames_.back().List == nullptr) return pending_;
    Frame& list = frames_.back();
    ++list.Position;
    return list.List->Append(list.Target);
  }

  // A null rule means the target does not accept this kind of token. The `Mismatch` relies on the
  // caller running inside `Guard`.
  template <typename Rule, typename... Arguments>
  static void Deliver(const Slot& slot, Rule rule, Arguments&&... arguments) {
    if (rule == nullptr) throw Mismatch{"expected " + std::string(slot.Rules->Expected)};
    rule(slot.Target, std::forward<Arguments>(arguments)...);
  }

  // `begin` selects the object or the array rule of the slot. That rule has to push exactly one
  // frame, since `OnEnd` pops one without checking.
  bool OnBegin(ErrorCode& error, void (*SlotRules::*begin)(void*, Binder&)) {
    if (captureDepth_ > 0) {
      ++captureDepth_;
      return true;
    }
    if (skipping_) {
      ++skipDepth_;
      return true;
    }
    return Guard(error, [&] {
      const Slot slot = NextSlot();
      if (slot.Rules->Take != nullptr) {
        // The slot is kept because its value is complete only at the matching end. No frame is
        // pushed meanwhile, so an error from `Take` is reported at the captured value's own path.
        capture_ = slot;
        captureDepth_ = 1;
      } else {
        Deliver(slot, slot.Rules->*begin, *this);
      }
    });
  }

  template <typename BuilderEnd>
  bool OnEnd(ErrorCode& error, BuilderEnd&& builderEnd) {
    if (captureDepth_ > 0) {
      builderEnd();
      if (--captureDepth_ > 0) return true;
      return Guard(error, [&] { capture_.Rules->Take(capture_.Target, builder_.TakeResult()); });
    }
    if (skipping_) {
      // For an unread member holding {"a":[1]}, the depth goes 1, 2 at the two begins, then 1, 0
      // at the ends, and skipping stops at 0.
      skipping_ = --skipDepth_ > 0;
      return true;
    }
    frames_.pop_back();
    return true;
  }

  bool OnPart(Text piece, std::size_t size, ErrorCode& error) {
    if (captureDepth_ > 0) return builder_.on_string_part(piece, size, error);
    if (!skipping_) pieces_.append(piece.data(), piece.size());
    return true;
  }

  // The rule receives the number's text, not the value Boost computed, which goes only to the
  // builder.
  template <typename ToBuilder>
  bool OnNumber(ErrorCode& error, Text piece, ToBuilder&& toBuilder) {
    return OnScalar(
        error, [&](std::string_view text) { toBuilder(Text(text.data(), text.size())); },
        [&](const Slot& slot, std::string_view text) { Deliver(slot, slot.Rules->Number, text); }, piece);
  }

  // A scalar value: skipped, taken whole through the builder, or given to its member's rule.
  template <typename ToBuilder, typename ToRule>
  bool OnScalar(ErrorCode& error, ToBuilder&& toBuilder, ToRule&& toRule, Text piece) {
    if (skipping_) {
      // At depth 0 the scalar is itself the unread member's value, so skipping ends here; deeper
      // down it goes on until the container closes.
      skipping_ = skipDepth_ > 0;
      return true;
    }
    const bool delivered = Guard(error, [&] {
      const std::string_view text = Whole(piece);
      const Slot slot = NextSlot();
      if (slot.Rules->Take != nullptr) {
        toBuilder(text);
        slot.Rules->Take(slot.Target, builder_.TakeResult());
      } else {
        toRule(slot, text);
      }
    });
    // Must follow the delivery, since `text` may point into `pieces_`; without it the next token
    // would start with this one's characters.
    pieces_.clear();
    return delivered;
  }

  // The whole token, when Boost handed it over in pieces.
  std::string_view Whole(Text last) {
    if (pieces_.empty()) return {last.data(), last.size()};
    pieces_.append(last.data(), last.size());
    return pieces_;
  }

  std::string Path() const {
    std::string path = "$";
    for (const Frame& frame : frames_) {
      if (frame.List != nullptr) {
        // `NextSlot` counts an element before it is read, so a failure in the third one has
        // position 3 and gives "[2]", as in "$.items[2]".
        path.append("[").append(std::to_string(frame.Position - 1)).append("]");
      } else {
        path.append(".").append(frame.Record->MemberName(frame.Position));
      }
    }
    return path;
  }

  std::vector<Frame> frames_;
  Slot pending_;
  std::string pieces_;
  DocumentBuilder builder_;
  Slot capture_;
  std::size_t captureDepth_ = 0;
  bool skipping_ = false;
  std::size_t skipDepth_ = 0;
  std::string reason_;
  std::exception_ptr failure_;
};

// Free functions let rules push frames while knowing `Binder` only by declaration, as its
// definition is local to this source.
void BeginRecord(Binder& binder, const RecordRules& rules, void* record) {
  binder.PushRecord(rules, record);
}

void BeginList(Binder& binder, const ListRules& rules, void* list) {
  binder.PushList(rules, list);
}

// Values are written as they are parsed, so after an exception the root target may hold the
// members read before it.
void BindText(std::string_view text, Slot root, std::size_t maxDepth) {
  const ParseOptions options{.maxDepth = maxDepth};
  boost::json::basic_parser<Binder> parser(ToBoostOptions(options), root);
  RunParser(parser, text, options, [&](std::size_t offset) { parser.handler().ThrowStop(text, offset); });
}

namespace {

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// `whole` keeps the minus sign so that the lowest 64-bit value converts; one step beyond either
// limit gives nullopt. The check on `digits` rejects a second sign: "+-5" arrives here as "-5",
// which `from_chars` alone would accept.
std::optional<std::int64_t> DigitsValue(std::string_view whole, std::string_view digits) noexcept {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  return value;
}

}  // namespace

// Follows JSON's integer form: "-0" gives 0, while "007", "+5", "1.0" and "1e2" give nullopt.
std::optional<std::int64_t> ParseJsonInteger(std::string_view text) noexcept {
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  return DigitsValue(text, digits);
}

// Looser than `ParseJsonInteger`: leading zeros and a plus are allowed, so "+007" gives 7. The
// plus is cut off first because `from_chars` does not take one.
std::optional<std::int64_t> ParseSignedDigits(std::string_view text) noexcept {
  if (text.starts_with('+')) return DigitsValue(text.substr(1), text.substr(1));
  return DigitsValue(text, text.starts_with('-') ? text.substr(1) : text);
}

}  // namespace Platform::Json::Detail

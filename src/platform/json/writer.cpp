/*
 * Turns a JSON value tree, or a single string, into compact text appended to a string. Each
 * appending entry point opens a sink over the output, which lengthens the string ahead of need,
 * writes through raw pointers and trims the excess when it is destroyed. A recursive writer walks
 * the value and sends strings through the escaper, which copies stretches of plain bytes whole and
 * interrupts them only for escapes. Finish has to follow the last write: if an exception gets in
 * first, the output returns to its earlier length.
 */
#include "platform/json/writer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/errors/exceptions.hpp"

namespace Platform::Json {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// For every code point of the Basic Multilingual Plane, whether it must be written as an escape:
// control characters, surrogates and code points that Unicode leaves unassigned.
class BmpEscapeTable {
 public:
  BmpEscapeTable() {
    for (UChar32 codePoint = 0; codePoint < 0x10000; ++codePoint) {
      const auto type = u_charType(codePoint);
      if (type == U_CONTROL_CHAR || type == U_SURROGATE || type == U_UNASSIGNED) {
        // One bit per code point, 64 to a word: U+D800 is bit 0 of word 864.
        bits_[static_cast<std::size_t>(codePoint) >> 6] |= std::uint64_t{1} << (codePoint & 63);
      }
    }
  }

  bool NeedsEscape(std::uint32_t codePoint) const noexcept {
    return (bits_[codePoint >> 6] >> (codePoint & 63)) & 1;
  }

 private:
  std::array<std::uint64_t, 0x10000 / 64> bits_{};
};

// Built on first use, so only text with a multi-byte character below U+10000 pays for classifying
// the whole plane.
const BmpEscapeTable& EscapeTable() {
  static const BmpEscapeTable table;
  return table;
}

// 0: written as it is; 'u': six-character escape; any other: the letter of the two-character escape.
constexpr std::array<char, 128> MakeAsciiEscapes() {
  std::array<char, 128> escapes{};
  for (int c = 0; c < 0x20; ++c) escapes[c] = 'u';
  escapes['\b'] = 'b';
  escapes['\t'] = 't';
  escapes['\n'] = 'n';
  escapes['\f'] = 'f';
  escapes['\r'] = 'r';
  escapes['"'] = '"';
  escapes['\\'] = '\\';
  escapes[0x7F] = 'u';
  return escapes;
}

constexpr std::array<char, 128> kAsciiEscapes = MakeAsciiEscapes();

bool IsContinuation(unsigned char c) noexcept {
  return (c & 0xC0) == 0x80;
}

struct Decoded {
  std::uint32_t codePoint;
  std::size_t length;  // 0 when the bytes are not UTF-8
};

// Decodes one multi-byte sequence. Surrogates encoded as three bytes pass (they are escaped later).
Decoded DecodeMultiByte(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char lead = p[0];
  const std::size_t available = static_cast<std::size_t>(end - p);
  // Leads 0xC0 and 0xC1 are refused because they could only spell ASCII in two bytes.
  if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(p[1])) {
    return {(lead & 0x1Fu) << 6 | (p[1] & 0x3Fu), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF && available >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
    const std::uint32_t codePoint = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    // Refuses overlong forms: E0 9F BF would give 0x7FF, which fits in two bytes.
    if (codePoint >= 0x800) return {codePoint, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4 && available >= 4 && IsContinuation(p[1]) && IsContinuation(p[2]) &&
      IsContinuation(p[3])) {
    const std::uint32_t codePoint =
        (lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    // The lower bound refuses overlong forms (F0 8F BF BF gives 0xFFFF), the upper one values past
    // Unicode's end (F4 90 80 80 gives 0x110000).
    if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) return {codePoint, 4};
  }
  return {0xFFFD, 0};
}

// Writes straight into the string's buffer: room is made before each piece, so that a piece costs
// no capacity check per character. The string gets its final size when the sink ends; if writing
// failed, it is cut back to what it held before.
class Sink {
 public:
  // `expected` is only a first guess at the output size; Reserve enlarges the buffer when it
  // proves too small.
  Sink(std::string& out, std::size_t expected) : out_(out), start_(out.size()) {
    out_.resize(start_ + expected);
    cursor_ = out_.data() + start_;
    limit_ = out_.data() + out_.size();
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  // Both lengths are at most the current size, so this only ever shortens the string and needs no
  // allocation.
  ~Sink() { out_.resize(finished_ ? static_cast<std::size_t>(cursor_ - out_.data()) : start_); }

  void Finish() noexcept { finished_ = true; }

  [[gnu::always_inline]] void Reserve(std::size_t size) {
    if (static_cast<std::size_t>(limit_ - cursor_) < size) Grow(size);
  }
  // Neither Put checks for room: the caller must have reserved at least as many bytes as it puts.
  [[gnu::always_inline]] void Put(char c) noexcept { *cursor_++ = c; }
  [[gnu::always_inline]] void Put(const void* data, std::size_t size) noexcept {
    std::memcpy(cursor_, data, size);
    cursor_ += size;
  }
  [[gnu::always_inline]] void Append(std::string_view text) {
    Reserve(text.size());
    Put(text.data(), text.size());
  }

  void PutUnicodeEscape(std::uint32_t unit) noexcept {
    const char escape[6] = {'\\',
                            'u',
                            kHexDigits[(unit >> 12) & 0xF],
                            kHexDigits[(unit >> 8) & 0xF],
                            kHexDigits[(unit >> 4) & 0xF],
                            kHexDigits[unit & 0xF]};
    Put(escape, sizeof escape);
  }

 private:
  [[gnu::noinline]] void Grow(std::size_t size) {
    // Kept as an offset because the resize may move the buffer and leave both pointers dangling.
    const std::size_t used = static_cast<std::size_t>(cursor_ - out_.data());
    const std::size_t written = used - start_;
    // Adding at least what has been written so far roughly doubles the output, which keeps copying
    // cheap overall. With start_ 0 and 256 bytes used, a request for 10 adds 320 and gives 576.
    out_.resize(used + std::max(size, written + 64));
    cursor_ = out_.data() + used;
    limit_ = out_.data() + out_.size();
  }

  std::string& out_;
  std::size_t start_;
  char* cursor_;
  char* limit_;
  bool finished_ = false;
};

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t ZeroBytes(std::uint64_t word) noexcept {
  // Subtracting 1 makes a zero byte borrow, which sets its high bit; `~word` drops bytes whose
  // high bit was set already. The borrow can also mark a 0x01 directly above a zero byte.
  return (word - kEveryByte) & ~word & kHighBits;
}

// High bit set in each byte that may need attention: ASCII controls, the quotation mark, the reverse
// solidus, DEL and every byte of a multi-byte character. Carries can mark bytes above the first real
// one, never below it, so the lowest marked byte is always one that needs attention.
constexpr std::uint64_t AttentionBytes(std::uint64_t word) noexcept {
  // XOR with a repeated character turns its occurrences into zero bytes, which reduces each
  // comparison to the zero test.
  return ((word - kEveryByte * 0x20) & ~word & kHighBits) | ZeroBytes(word ^ (kEveryByte * '"')) |
         ZeroBytes(word ^ (kEveryByte * '\\')) | ZeroBytes(word ^ (kEveryByte * 0x7F)) | (word & kHighBits);
}

// Between steps, the bytes from runStart up to p have been checked, need no escape and are not yet
// copied. Each escape first flushes that run and then starts a new one behind itself.
void EscapeInto(std::string_view text, Sink& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto* runStart = p;
  const auto flushRun = [&] {
    const auto size = static_cast<std::size_t>(p - runStart);
    // The extra 12 bytes cover the longest escape that can follow a run, a surrogate pair of two
    // six-character pieces, so the puts after a flush need no Reserve.
    sink.Reserve(size + 12);
    sink.Put(runStart, size);
  };
  while (p < end) {
    // A whole word is loaded only while 8 bytes remain; the tail goes through the byte-wise path
    // below.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t attention = AttentionBytes(word);
      if (attention == 0) {
        p += 8;
        continue;
      }
      // The bit index divided by 8 is the number of plain bytes to skip: a quotation mark in
      // fourth place sets bit 31, and 31 / 8 = 3. This relies on the lowest byte of the word being
      // the first in memory.
      p += static_cast<unsigned>(__builtin_ctzll(attention)) / 8;
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      const char escape = kAsciiEscapes[c];
      if (escape == 0) {
        ++p;
        continue;
      }
      flushRun();
      if (escape == 'u') {
        sink.PutUnicodeEscape(c);
      } else {
        sink.Put('\\');
        sink.Put(escape);
      }
      runStart = ++p;
      continue;
    }
    const Decoded decoded = DecodeMultiByte(p, end);
    // A character that may stay as it is just lengthens the current run. The range test must come
    // before the table lookup, which covers only 0x10000 code points.
    if (decoded.length != 0 && decoded.codePoint < 0x10000 && !EscapeTable().NeedsEscape(decoded.codePoint)) {
      p += decoded.length;
      continue;
    }
    flushRun();
    if (decoded.codePoint >= 0x10000) {
      const std::uint32_t offset = decoded.codePoint - 0x10000;
      sink.PutUnicodeEscape(0xD800 + (offset >> 10));
      sink.PutUnicodeEscape(0xDC00 + (offset & 0x3FF));
    } else {
      sink.PutUnicodeEscape(decoded.codePoint);
    }
    p += decoded.length == 0 ? 1 : decoded.length;
    runStart = p;
  }
  const auto size = static_cast<std::size_t>(p - runStart);
  // The spare byte is for the closing quotation mark, which QuoteInto puts without reserving.
  sink.Reserve(size + 1);
  sink.Put(runStart, size);
}

[[gnu::always_inline]] inline void QuoteInto(std::string_view text, Sink& sink) {
  sink.Reserve(1);
  sink.Put('"');
  EscapeInto(text, sink);
  sink.Put('"');
}

class Writer {
 public:
  Writer(Sink& sink, const WriteOptions& options) : sink_(sink), maxDepth_(options.maxDepth) {}

  // `depth` counts the arrays and objects around this value, 0 at the top.
  void WriteValue(const Value& value, std::size_t depth) {
    switch (value.GetKind()) {
      case Kind::Undefined:
        throw InvalidOperationException("An undefined JSON value cannot be written");
      case Kind::Null:
        sink_.Append("null");
        return;
      case Kind::Boolean:
        sink_.Append(*value.IfBoolean() ? std::string_view("true") : std::string_view("false"));
        return;
      case Kind::Number:
        sink_.Append(value.IfNumber()->Text());
        return;
      case Kind::String:
        QuoteInto(*value.IfString(), sink_);
        return;
      case Kind::Array:
        WriteArray(*value.IfArray(), Deeper(depth));
        return;
      case Kind::Object:
        WriteObject(*value.IfObject(), Deeper(depth));
        return;
    }
  }

 private:
  std::size_t Deeper(std::size_t depth) const {
    // With a limit of 64, the 64th nested container arrives with depth 63 and passes, while the
    // 65th throws. A limit of 0 admits only scalars.
    if (depth >= maxDepth_) {
      throw InvalidOperationException("JSON nesting deeper than " + std::to_string(maxDepth_) +
                                      " levels cannot be written");
    }
    return depth + 1;
  }

  void WriteArray(const Array& array, std::size_t depth) {
    sink_.Reserve(2);
    sink_.Put('[');
    bool first = true;
    for (const Value& element : array) {
      if (!first) {
        sink_.Reserve(1);
        sink_.Put(',');
      }
      first = false;
      // Caught here because WriteValue would throw; the null keeps later elements at their index.
      if (element.IsUndefined()) {
        sink_.Append("null");
      } else {
        WriteValue(element, depth);
      }
    }
    sink_.Reserve(1);
    sink_.Put(']');
  }

  void WriteObject(const Object& object, std::size_t depth) {
    sink_.Reserve(2);
    sink_.Put('{');
    bool first = true;
    for (const Member& member : object) {
      // Skipped before the comma is written and before `first` changes, so an omitted member
      // leaves no stray separator.
      if (member.Value.IsUndefined()) continue;
      if (!first) {
        sink_.Reserve(1);
        sink_.Put(',');
      }
      first = false;
      QuoteInto(member.Name, sink_);
      sink_.Reserve(1);
      sink_.Put(':');
      WriteValue(member.Value, depth);
    }
    sink_.Reserve(1);
    sink_.Put('}');
  }

  Sink& sink_;
  std::size_t maxDepth_;
};

}  // namespace

void WriteEscaped(std::string_view text, std::string& out) {
  Sink sink(out, text.size());
  EscapeInto(text, sink);
  sink.Finish();
}

void WriteString(std::string_view text, std::string& out) {
  // Room for the text and both quotation marks: a string without escapes never makes the buffer
  // grow.
  Sink sink(out, text.size() + 2);
  QuoteInto(text, sink);
  sink.Finish();
}

void Write(const Value& value, std::string& out, const WriteOptions& options) {
  // The final size is unknown without walking the value, so this starts with a modest buffer.
  Sink sink(out, 256);
  Writer(sink, options).WriteValue(value, 0);
  sink.Finish();
}

std::string Write(const Value& value, const WriteOptions& options) {
  std::string out;
  Write(value, out, options);
  return out;
}

}  // namespace Platform::Json

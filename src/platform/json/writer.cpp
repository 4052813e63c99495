#include "platform/json/writer.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>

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

void AppendUnicodeEscape(std::uint32_t unit, std::string& out) {
  const char escape[6] = {'\\',
                          'u',
                          kHexDigits[(unit >> 12) & 0xF],
                          kHexDigits[(unit >> 8) & 0xF],
                          kHexDigits[(unit >> 4) & 0xF],
                          kHexDigits[unit & 0xF]};
  out.append(escape, sizeof escape);
}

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
  if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(p[1])) {
    return {(lead & 0x1Fu) << 6 | (p[1] & 0x3Fu), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF && available >= 3 && IsContinuation(p[1]) && IsContinuation(p[2])) {
    const std::uint32_t codePoint = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    if (codePoint >= 0x800) return {codePoint, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4 && available >= 4 && IsContinuation(p[1]) && IsContinuation(p[2]) &&
      IsContinuation(p[3])) {
    const std::uint32_t codePoint =
        (lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    if (codePoint >= 0x10000 && codePoint <= 0x10FFFF) return {codePoint, 4};
  }
  return {0xFFFD, 0};
}

class Writer {
 public:
  Writer(std::string& out, const WriteOptions& options) : out_(out), maxDepth_(options.maxDepth) {}

  void WriteValue(const Value& value, std::size_t depth) {
    switch (value.GetKind()) {
      case Kind::Undefined:
        throw InvalidOperationException("An undefined JSON value cannot be written");
      case Kind::Null:
        out_.append("null", 4);
        return;
      case Kind::Boolean:
        if (value.AsBoolean()) {
          out_.append("true", 4);
        } else {
          out_.append("false", 5);
        }
        return;
      case Kind::Number:
        out_.append(value.IfNumber()->Text());
        return;
      case Kind::String:
        WriteString(*value.IfString(), out_);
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
    if (depth >= maxDepth_) {
      throw InvalidOperationException("JSON nesting deeper than " + std::to_string(maxDepth_) +
                                      " levels cannot be written");
    }
    return depth + 1;
  }

  void WriteArray(const Array& array, std::size_t depth) {
    out_.push_back('[');
    bool first = true;
    for (const Value& element : array) {
      if (!first) out_.push_back(',');
      first = false;
      if (element.IsUndefined()) {
        out_.append("null", 4);
      } else {
        WriteValue(element, depth);
      }
    }
    out_.push_back(']');
  }

  void WriteObject(const Object& object, std::size_t depth) {
    out_.push_back('{');
    bool first = true;
    for (const Member& member : object) {
      if (member.Value.IsUndefined()) continue;
      if (!first) out_.push_back(',');
      first = false;
      WriteString(member.Name, out_);
      out_.push_back(':');
      WriteValue(member.Value, depth);
    }
    out_.push_back('}');
  }

  std::string& out_;
  std::size_t maxDepth_;
};

}  // namespace

void WriteEscaped(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto* runStart = p;
  const auto flushRun = [&] {
    out.append(reinterpret_cast<const char*>(runStart), static_cast<std::size_t>(p - runStart));
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      const char escape = kAsciiEscapes[c];
      if (escape == 0) {
        ++p;
        continue;
      }
      flushRun();
      if (escape == 'u') {
        AppendUnicodeEscape(c, out);
      } else {
        const char shortForm[2] = {'\\', escape};
        out.append(shortForm, 2);
      }
      runStart = ++p;
      continue;
    }
    const Decoded decoded = DecodeMultiByte(p, end);
    if (decoded.length != 0 && decoded.codePoint < 0x10000 && !EscapeTable().NeedsEscape(decoded.codePoint)) {
      p += decoded.length;
      continue;
    }
    flushRun();
    if (decoded.codePoint >= 0x10000) {
      const std::uint32_t offset = decoded.codePoint - 0x10000;
      AppendUnicodeEscape(0xD800 + (offset >> 10), out);
      AppendUnicodeEscape(0xDC00 + (offset & 0x3FF), out);
    } else {
      AppendUnicodeEscape(decoded.codePoint, out);
    }
    p += decoded.length == 0 ? 1 : decoded.length;
    runStart = p;
  }
  flushRun();
}

void WriteString(std::string_view text, std::string& out) {
  out.push_back('"');
  WriteEscaped(text, out);
  out.push_back('"');
}

void Write(const Value& value, std::string& out, const WriteOptions& options) {
  Writer(out, options).WriteValue(value, 0);
}

std::string Write(const Value& value, const WriteOptions& options) {
  std::string out;
  Write(value, out, options);
  return out;
}

}  // namespace Platform::Json

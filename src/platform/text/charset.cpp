/*
 * Converts bytes in a named character set to UTF-8. The name is looked up in a fixed table, and
 * the encoding found there selects a decoder. Other than for UTF-8 input, each decoder produces
 * code points and passes them to one shared encoder, which also replaces invalid ones. Malformed
 * input therefore yields replacement characters, while an unknown name yields no result.
 */
#include "platform/text/charset.hpp"

#include <array>
#include <cstdint>

#include "platform/text/text_case.hpp"

namespace Platform::Text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class Encoding { Utf8, Ascii, Latin1, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

struct EncodingName {
  std::string_view Name;
  Encoding Value;
};

// Byte order comes from the name alone, and names without one mean little-endian. A byte order
// mark in the input is decoded like any other character.
constexpr std::array<EncodingName, 12> kEncodings = {{
    {"utf-8", Encoding::Utf8},
    {"us-ascii", Encoding::Ascii},
    {"ascii", Encoding::Ascii},
    {"iso-8859-1", Encoding::Latin1},
    {"latin1", Encoding::Latin1},
    {"utf-16", Encoding::Utf16Le},
    {"utf-16le", Encoding::Utf16Le},
    {"unicode", Encoding::Utf16Le},
    {"utf-16be", Encoding::Utf16Be},
    {"utf-32", Encoding::Utf32Le},
    {"utf-32le", Encoding::Utf32Le},
    {"utf-32be", Encoding::Utf32Be},
}};

// Surrogates and values above U+10FFFF have no UTF-8 form, so they are replaced here and the
// decoders need not check. Example: U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string& out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Reads from the most significant byte down: little-endian 41 00 takes 00 first, then 41, giving
// 0x41. The caller must ensure that `at + width` lies within `bytes`. The unsigned cast keeps
// bytes from 0x80 up from being sign-extended.
std::uint32_t Unit(std::string_view bytes, std::size_t at, std::size_t width, bool bigEndian) {
  std::uint32_t unit = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : width - 1 - i)]);
    unit = unit << 8 | byte;
  }
  return unit;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  for (; at + 2 <= bytes.size(); at += 2) {
    char32_t c = Unit(bytes, at, 2, bigEndian);
    // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate
    // without its partner keeps its value, which the encoder replaces, and the next unit is then
    // decoded on its own.
    if (c >= 0xD800 && c <= 0xDBFF && at + 4 <= bytes.size()) {
      const auto low = Unit(bytes, at + 2, 2, bigEndian);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    AppendUtf8(c, out);
  }
  // An odd last byte becomes one replacement character instead of being dropped.
  if (at < bytes.size()) AppendUtf8(kReplacement, out);
  return out;
}

std::string DecodeUtf32(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  for (; at + 4 <= bytes.size(); at += 4) AppendUtf8(Unit(bytes, at, 4, bigEndian), out);
  if (at < bytes.size()) AppendUtf8(kReplacement, out);
  return out;
}

// Works because ASCII and Latin-1 bytes equal their code points: E9 becomes U+00E9, written as C3
// A9. With `highest` at 0x7F the same byte is replaced.
std::string DecodeSingleBytes(std::string_view bytes, char32_t highest) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const char32_t c = static_cast<unsigned char>(byte);
    AppendUtf8(c <= highest ? c : kReplacement, out);
  }
  return out;
}

// Names must match in full apart from ASCII case; surrounding blanks are not trimmed.
std::optional<Encoding> FindEncoding(std::string_view charset) noexcept {
  for (const auto& [name, encoding] : kEncodings) {
    if (EqualsIgnoreAsciiCase(charset, name)) return encoding;
  }
  return std::nullopt;
}

}  // namespace

bool IsSupportedCharset(std::string_view charset) noexcept { return FindEncoding(charset).has_value(); }

std::optional<std::string> DecodeToUtf8(std::string_view charset, std::string_view bytes) {
  if (const auto encoding = FindEncoding(charset)) {
    switch (*encoding) {
      case Encoding::Utf8:
        // Copied as it stands, with no check or replacement of malformed sequences.
        return std::string(bytes);
      case Encoding::Ascii:
        return DecodeSingleBytes(bytes, 0x7F);
      case Encoding::Latin1:
        return DecodeSingleBytes(bytes, 0xFF);
      case Encoding::Utf16Le:
        return DecodeUtf16(bytes, false);
      case Encoding::Utf16Be:
        return DecodeUtf16(bytes, true);
      case Encoding::Utf32Le:
        return DecodeUtf32(bytes, false);
      case Encoding::Utf32Be:
        return DecodeUtf32(bytes, true);
    }
  }
  return std::nullopt;
}

}  // namespace Platform::Text

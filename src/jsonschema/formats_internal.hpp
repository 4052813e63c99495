/*
 * Shares the character tests, the UTF-8 decoder and the validator declarations among the format
 * sources. The classification helpers are constexpr and look at ASCII only, so bytes of multi-byte
 * sequences belong to no class and have to be decoded with NextCodePoint. The validators have one
 * signature, which lets them be held in a table of function pointers.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace JsonSchema::Formats {

// Lies above 0x10FFFF, so it cannot be mistaken for a decoded character.
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

/// Decodes the UTF-8 sequence at `text[pos]` and moves `pos` past it; kInvalidCodePoint for a
/// malformed, overlong or surrogate sequence.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) noexcept;

// Plain range comparisons do not depend on the locale and are false for bytes from 0x80 up,
// whether char is signed or not.
constexpr bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool IsAlpha(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsHexDigit(char c) noexcept {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// ASCII character classes of the mail and URI grammars, one bit each.
enum CharClass : unsigned char {
  kAtext = 1,       // RFC 5322 atext
  kUnreserved = 2,  // RFC 3986 unreserved
  kSubDelim = 4,    // RFC 3986 sub-delims
};

// Filled at compile time. Only the first 128 entries are set, so the rest stay 0 and non-ASCII
// bytes match no class.
inline constexpr auto kCharClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 128; ++c) {
    const char ch = static_cast<char>(c);
    const bool alnum = IsAlpha(ch) || IsDigit(ch);
    if (alnum || std::string_view("!#$%&'*+-/=?^_`{|}~").find(ch) != std::string_view::npos)
      table[c] |= kAtext;
    if (alnum || std::string_view("-._~").find(ch) != std::string_view::npos) table[c] |= kUnreserved;
    if (std::string_view("!$&'()*+,;=").find(ch) != std::string_view::npos) table[c] |= kSubDelim;
  }
  return table;
}();

// True when `c` has at least one of the classes in the mask. The cast keeps the index from going
// negative where char is signed.
constexpr bool HasClass(char c, unsigned char classes) noexcept {
  return (kCharClasses[static_cast<unsigned char>(c)] & classes) != 0;
}

bool IsDate(std::string_view text) noexcept;
bool IsTime(std::string_view text) noexcept;
bool IsDateTime(std::string_view text) noexcept;
bool IsDuration(std::string_view text) noexcept;

bool IsIpv4(std::string_view text) noexcept;
bool IsIpv6(std::string_view text) noexcept;
bool IsHostname(std::string_view text) noexcept;
bool IsIdnHostname(std::string_view text) noexcept;
bool IsEmail(std::string_view text) noexcept;
bool IsIdnEmail(std::string_view text) noexcept;

bool IsUri(std::string_view text) noexcept;
bool IsUriReference(std::string_view text) noexcept;
bool IsIri(std::string_view text) noexcept;
bool IsIriReference(std::string_view text) noexcept;
bool IsUriTemplate(std::string_view text) noexcept;

bool IsUuid(std::string_view text) noexcept;
bool IsJsonPointer(std::string_view text) noexcept;
bool IsRelativeJsonPointer(std::string_view text) noexcept;
bool IsEcmaRegex(std::string_view text) noexcept;

}  // namespace JsonSchema::Formats

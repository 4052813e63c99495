/*
 * Lowers and compares text without regard to the process locale. One function maps whole code
 * points through ICU, while the others change or fold ASCII letters only. The equality and prefix
 * tests build on CompareIgnoreAsciiCase, which folds byte by byte and makes no copy.
 */
#include "platform/text/text_case.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace Platform::Text {
namespace {

char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ToLowerInvariant(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    if (bytes[offset] < 0x80) {
      lower.push_back(AsciiLower(text[static_cast<std::size_t>(offset++)]));
      continue;
    }
    UChar32 codePoint;
    // U8_NEXT moves `offset` past the sequence and gives a negative code point for ill-formed
    // bytes; `start` then marks what to copy unchanged.
    U8_NEXT(bytes, offset, length, codePoint);
    if (codePoint < 0) {
      lower.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
      continue;
    }
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t size = 0;
    // The result is encoded afresh because its length can differ: U+0130 takes two bytes, its
    // lower case 'i' one.
    U8_APPEND_UNSAFE(encoded, size, u_tolower(codePoint));
    lower.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
  }
  return lower;
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool EqualsIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept {
  return left.size() == right.size() && CompareIgnoreAsciiCase(left, right) == 0;
}

int CompareIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept {
  const std::size_t size = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < size; ++i) {
    // Compared as unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const auto l = static_cast<unsigned char>(AsciiLower(left[i]));
    const auto r = static_cast<unsigned char>(AsciiLower(right[i]));
    if (l != r) return l < r ? -1 : 1;
  }
  // When the common part is equal the shorter text comes first: "ab" sorts before "ABC".
  return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace Platform::Text

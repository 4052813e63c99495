/*
 * Lowers and compares UTF-8 text without regard to the locale: the lowering decodes non-ASCII
 * characters and maps them through ICU, while the comparison folds ASCII letters only.
 */
#include "platform/text/text_case.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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
    U8_NEXT(bytes, offset, length, codePoint);
    // U8_NEXT has already moved offset past the ill-formed bytes, so the span from start is copied
    // unchanged.
    if (codePoint < 0) {
      lower.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
      continue;
    }
    // The lowered character is encoded afresh because its length can differ: U+0130 takes two
    // bytes, its lower case "i" one.
    std::uint8_t encoded[U8_MAX_LENGTH];
    std::int32_t size = 0;
    U8_APPEND_UNSAFE(encoded, size, u_tolower(codePoint));
    lower.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(size));
  }
  return lower;
}

bool EqualsIgnoreAsciiCase(std::string_view left, std::string_view right) noexcept {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (AsciiLower(left[i]) != AsciiLower(right[i])) return false;
  }
  return true;
}

}  // namespace Platform::Text

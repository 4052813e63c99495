/*
 * Maps a format name to its check and runs that check on the text, and implements the checks that
 * need no grammar module of their own, along with the UTF-8 decoder used by the internationalised
 * ones. IsValidFormat scans a fixed table of names and function pointers and returns the verdict
 * of the entry that matches. The checks keep no state between calls and report failure only
 * through their result.
 */
#include "jsonschema/formats.hpp"

#include <array>
#include <utility>

#include "jsonschema/formats_internal.hpp"
#include "jsonschema/regex.hpp"

namespace JsonSchema {
namespace Formats {

char32_t NextCodePoint(std::string_view text, std::size_t& pos) noexcept {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and leads above 0xF4
  // because they would exceed 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kInvalidCodePoint;
  }
  for (int i = 0; i < length; ++i) {
    if (pos >= text.size()) return kInvalidCodePoint;
    const auto next = static_cast<unsigned char>(text[pos]);
    // The offending byte is not consumed, so `pos` stays on it.
    if ((next & 0xC0) != 0x80) return kInvalidCodePoint;
    value = (value << 6) | (next & 0x3F);
    ++pos;
  }
  // The lead byte alone cannot rule out every overlong form: E0 80 AF decodes to 0x2F, which is
  // below the minimum of 0x800 for three bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalidCodePoint;
  return value;
}

bool IsUuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

bool IsJsonPointer(std::string_view text) noexcept {
  if (text.empty()) return true;
  if (text.front() != '/') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The size test comes first so that a '~' at the very end is rejected without reading past the
    // text.
    if (text[i] == '~' && (i + 1 == text.size() || (text[i + 1] != '0' && text[i + 1] != '1'))) return false;
  }
  return true;
}

bool IsRelativeJsonPointer(std::string_view text) noexcept {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  // "0" is a valid count, while "01" is not.
  if (digits == 0 || (digits > 1 && text[0] == '0')) return false;
  const std::string_view rest = text.substr(digits);
  // An empty rest passes as the empty pointer, so "0" alone is valid.
  return rest == "#" || IsJsonPointer(rest);
}

bool IsEcmaRegex(std::string_view text) noexcept {
  return Regex::IsValidPattern(text);
}

}  // namespace Formats

bool IsValidFormat(std::string_view format, std::string_view text) noexcept {
  using Validator = bool (*)(std::string_view) noexcept;
  // The array size must equal the number of entries; a larger one would add an empty name with a
  // null function pointer.
  static constexpr std::array<std::pair<std::string_view, Validator>, 19> kValidators{{
      {"date-time", Formats::IsDateTime},
      {"email", Formats::IsEmail},
      {"date", Formats::IsDate},
      {"time", Formats::IsTime},
      {"duration", Formats::IsDuration},
      {"uuid", Formats::IsUuid},
      {"uri", Formats::IsUri},
      {"uri-reference", Formats::IsUriReference},
      {"iri", Formats::IsIri},
      {"iri-reference", Formats::IsIriReference},
      {"hostname", Formats::IsHostname},
      {"idn-hostname", Formats::IsIdnHostname},
      {"idn-email", Formats::IsIdnEmail},
      {"ipv4", Formats::IsIpv4},
      {"ipv6", Formats::IsIpv6},
      {"uri-template", Formats::IsUriTemplate},
      {"json-pointer", Formats::IsJsonPointer},
      {"relative-json-pointer", Formats::IsRelativeJsonPointer},
      {"regex", Formats::IsEcmaRegex},
  }};
  for (const auto& [name, validator] : kValidators) {
    if (name == format) return validator(text);
  }
  return true;
}

}  // namespace JsonSchema

/*
 * Checks IP addresses, host names and mailboxes. A mailbox is cut at its '@'; the local part is
 * scanned here, and the domain goes either to the address checks, when bracketed, or to a host
 * name check. ASCII host names are settled label by label, but a name with an "xn--" label is
 * passed on to IsIdnHostname as a whole. That function calls IsHostname back only for names
 * without such labels, so the two cannot recurse endlessly.
 */
#include <cstddef>
#include <string_view>

#include "jsonschema/formats_internal.hpp"

namespace JsonSchema::Formats {
namespace {

constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxHostnameLength = 253;
constexpr std::size_t kMaxLocalPartLength = 64;

bool IsLdhLabel(std::string_view label) noexcept {
  // The empty test must come first, as front() and back() need at least one character.
  if (label.empty() || label.size() > kMaxLabelLength || label.front() == '-' || label.back() == '-')
    return false;
  for (const char c : label) {
    if (!IsAlpha(c) && !IsDigit(c) && c != '-') return false;
  }
  return true;
}

bool IsAceLabel(std::string_view label) noexcept {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
         label[2] == '-' && label[3] == '-';
}

bool IsAtext(char c) noexcept {
  return IsAlpha(c) || IsDigit(c) ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsNonAscii(char c) noexcept {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Local-part of RFC 5321 (Dot-string or Quoted-string); RFC 6531 adds UTF-8 beyond ASCII to both.
bool IsLocalPart(std::string_view local, bool international) noexcept {
  // The limit counts bytes, including the quotes and backslashes of a quoted form.
  if (local.empty() || local.size() > kMaxLocalPartLength) return false;
  if (local.front() == '"') {
    if (local.size() < 2 || local.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < local.size(); ++i) {
      const auto c = static_cast<unsigned char>(local[i]);
      if (c == '\\') {
        ++i;
        // After the step, `i` is on the escaped character, which must not be the closing quote: in
        // "a\" with its quotes, `i` is 3 of 4 characters and the text is rejected.
        if (i + 1 >= local.size() || local[i] < 32 || local[i] > 126) return false;
      } else if (!(c == 32 || c == 33 || (c >= 35 && c <= 91) || (c >= 93 && c <= 126) ||
                   (international && IsNonAscii(local[i])))) {
        return false;
      }
    }
    return true;
  }
  if (local.front() == '.' || local.back() == '.') return false;
  for (std::size_t i = 0; i < local.size(); ++i) {
    const char c = local[i];
    if (c == '.') {
      // Reading one ahead stays in bounds because a final dot was ruled out above.
      if (local[i + 1] == '.') return false;
    } else if (!IsAtext(c) && !(international && IsNonAscii(c))) {
      return false;
    }
  }
  return true;
}

// address-literal of RFC 5321 without the brackets: IPv4 or "IPv6:" IPv6.
bool IsAddressLiteral(std::string_view literal) noexcept {
  constexpr std::string_view kIpv6Tag = "IPv6:";
  if (literal.substr(0, kIpv6Tag.size()) == kIpv6Tag) return IsIpv6(literal.substr(kIpv6Tag.size()));
  return IsIpv4(literal);
}

// The quoted local part may hold '@', so the split is the first '@' after it.
bool IsMailbox(std::string_view text, bool international) noexcept {
  std::size_t at = 0;
  if (!text.empty() && text.front() == '"') {
    // A backslash skips the character after it, so an escaped quote does not end the scan. For
    // "a@b"@x.org the scan stops at index 4, and the separator is found at index 5.
    at = 1;
    while (at < text.size() && text[at] != '"') at += text[at] == '\\' ? 2 : 1;
    ++at;
    // An unclosed quote also ends up here, with `at` at or past the end.
    if (at >= text.size() || text[at] != '@') return false;
  } else {
    at = text.find('@');
    if (at == std::string_view::npos) return false;
  }
  // `at` is a valid index here, so an '@' at the end gives an empty domain rather than an
  // out-of-range substr.
  const std::string_view domain = text.substr(at + 1);
  if (!IsLocalPart(text.substr(0, at), international) || domain.empty()) return false;
  // For a lone "[" the closing bracket test fails first, so the length minus two is not computed
  // on a single character.
  if (domain.front() == '[')
    return domain.back() == ']' && IsAddressLiteral(domain.substr(1, domain.size() - 2));
  return international ? IsIdnHostname(domain) : IsHostname(domain);
}

}  // namespace

bool IsIpv4(std::string_view text) noexcept {
  std::size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    const std::size_t start = pos;
    int value = 0;
    // Stopping after three digits keeps `value` at 999 or less; a fourth digit is left over and
    // fails the dot or end test.
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 3)
      value = value * 10 + (text[pos++] - '0');
    const std::size_t digits = pos - start;
    // A leading zero is refused, so "0" is valid and "01" is not.
    if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
  }
  return pos == text.size();
}

// RFC 4291 text form: eight groups of one to four hex digits, one "::" for a run of zero groups,
// the last two groups optionally as a dotted IPv4 address.
bool IsIpv6(std::string_view text) noexcept {
  int groups = 0;
  bool compressed = false;
  std::size_t pos = 0;
  // A leading "::" is taken whole, because the loop expects a group at its start. "::" by itself
  // then skips the loop and passes with no groups.
  if (text.substr(0, 2) == "::") {
    compressed = true;
    pos = 2;
  } else if (!text.empty() && text.front() == ':') {
    return false;
  }
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && IsHexDigit(text[end])) ++end;
    if (end < text.size() && text[end] == '.') {
      if (!IsIpv4(text.substr(pos))) return false;
      groups += 2;
      pos = text.size();
      break;
    }
    // No digits at all means a stray colon, as in ":::".
    if (end == pos || end - pos > 4) return false;
    ++groups;
    pos = end;
    if (pos == text.size()) break;
    if (text[pos] != ':') return false;
    ++pos;
    if (pos < text.size() && text[pos] == ':') {
      if (compressed) return false;
      compressed = true;
      ++pos;
    } else if (pos == text.size()) {
      // A single colon at the end is an error, whereas "1::" has already been taken as compressed.
      return false;
    }
  }
  // "::" must stand for at least one group, hence at most seven written ones beside it.
  return compressed ? groups <= 7 : groups == 8;
}

// A-labels are checked against IDNA2008 on the whole name, as the Bidi rule spans labels.
bool IsHostname(std::string_view text) noexcept {
  if (text.empty() || text.size() > kMaxHostnameLength) return false;
  bool hasAceLabel = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view label = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!IsLdhLabel(label)) return false;
    hasAceLabel = hasAceLabel || IsAceLabel(label);
    // A trailing dot does not get this far, as it leaves an empty last label.
    if (dot == std::string_view::npos) return !hasAceLabel || IsIdnHostname(text);
    start = dot + 1;
  }
}

bool IsEmail(std::string_view text) noexcept {
  return IsMailbox(text, false);
}

bool IsIdnEmail(std::string_view text) noexcept {
  return IsMailbox(text, true);
}

}  // namespace JsonSchema::Formats

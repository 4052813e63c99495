/*
 * Checks URIs, IRIs, their references and URI templates. UriParser walks the text once, from
 * scheme through authority, path and query to fragment; each reader checks its part and leaves
 * `pos_` at the delimiter that follows. The IRI variants use the same walk and differ only in
 * admitting certain decoded non-ASCII characters. Templates have their own scanner, which
 * alternates between literals and braced expressions and shares only the character tests.
 */
#include <cstddef>
#include <string_view>

#include "jsonschema/formats_internal.hpp"

namespace JsonSchema::Formats {
namespace {

bool IsUnreserved(char c) noexcept {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool IsSubDelim(char c) noexcept {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// ucschar and iprivate of RFC 3987.
bool IsUcsChar(char32_t cp) noexcept {
  if ((cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFEF))
    return true;
  // The mask drops the last two code points of each plane, such as 0x1FFFE and 0x1FFFF.
  return cp >= 0x10000 && cp <= 0xEFFFD && (cp & 0xFFFF) <= 0xFFFD;
}

bool IsPrivate(char32_t cp) noexcept {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF0000 && cp <= 0xFFFFD) ||
         (cp >= 0x100000 && cp <= 0x10FFFD);
}

// Which characters beyond unreserved, sub-delims and percent-encoding a component admits.
struct Component {
  std::string_view extra;
  // Set for the query alone, so private-use characters are refused in the other components even in
  // an IRI.
  bool iprivate = false;
};

// The host has no extra characters, which is what keeps a second '@' or a stray ':' out of it. The
// path includes '/' because it is checked in one piece, not segment by segment.
constexpr Component kUserinfo{":"};
constexpr Component kRegName{""};
constexpr Component kPath{":@/"};
constexpr Component kQuery{":@/?", true};
constexpr Component kFragment{":@/?"};

// Holds one text and a position that only moves forward and is not reset, so an instance serves a
// single parse. It keeps a view, and the text must outlive it.
class UriParser {
 public:
  UriParser(std::string_view text, bool iri) noexcept : text_(text), iri_(iri) {}

  bool ParseReference(bool requireScheme) noexcept {
    // A failed ReadScheme leaves `pos_` at 0, so the same characters can be read again as a
    // relative path.
    const bool hasScheme = ReadScheme();
    if (requireScheme && !hasScheme) return false;
    if (text_.substr(pos_, 2) == "//") {
      pos_ += 2;
      if (!ReadAuthority()) return false;
    } else if (!hasScheme && !FirstSegmentHasNoColon()) {
      return false;
    }
    // After an authority the position is at '/', '?', '#' or the end, so the path is then empty or
    // starts with a slash.
    if (!ReadComponent(kPath, "?#")) return false;
    // The comma operator steps over the '?' before the query is read; the fragment works the same
    // way.
    if (Peek('?') && (++pos_, !ReadComponent(kQuery, "#"))) return false;
    if (Peek('#') && (++pos_, !ReadComponent(kFragment, ""))) return false;
    return pos_ == text_.size();
  }

 private:
  bool Peek(char c) const noexcept { return pos_ < text_.size() && text_[pos_] == c; }

  bool ReadScheme() noexcept {
    if (text_.empty() || !IsAlpha(text_[0])) return false;
    std::size_t end = 1;
    while (end < text_.size() && (IsAlpha(text_[end]) || IsDigit(text_[end]) || text_[end] == '+' ||
                                  text_[end] == '-' || text_[end] == '.')) {
      ++end;
    }
    // The scan stops at the first character a scheme cannot hold, so "a/b:c" has no scheme.
    if (end >= text_.size() || text_[end] != ':') return false;
    pos_ = end + 1;
    return true;
  }

  // A relative reference whose first segment holds ':' would read as a scheme (path-noscheme).
  bool FirstSegmentHasNoColon() const noexcept {
    const std::size_t end = text_.find_first_of("/?#", pos_);
    return text_.substr(pos_, end == std::string_view::npos ? end : end - pos_).find(':') ==
           std::string_view::npos;
  }

  bool ReadAuthority() noexcept {
    // The authority is bounded first, so an '@' or ':' in the path or query is not taken for a
    // delimiter here.
    std::size_t end = text_.find_first_of("/?#", pos_);
    if (end == std::string_view::npos) end = text_.size();
    const std::string_view authority = text_.substr(pos_, end - pos_);
    std::string_view hostPort = authority;
    // The split is at the first '@'; a further one stays in the host part and fails there.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
      if (!IsComponent(authority.substr(0, at), kUserinfo)) return false;
      hostPort = authority.substr(at + 1);
    }
    std::string_view port;
    if (!hostPort.empty() && hostPort.front() == '[') {
      const std::size_t close = hostPort.find(']');
      // The brackets are removed before the check, and only a port may follow the closing one.
      if (close == std::string_view::npos || !IsIpLiteral(hostPort.substr(1, close - 1))) return false;
      port = hostPort.substr(close + 1);
      if (!port.empty() && port.front() != ':') return false;
    } else {
      const std::size_t colon = hostPort.find(':');
      // Without a colon the length is npos, which takes the whole rest as the host. An empty host
      // passes.
      if (!IsComponent(hostPort.substr(0, colon), kRegName)) return false;
      if (colon != std::string_view::npos) port = hostPort.substr(colon);
    }
    // Index 0 is the colon. An empty port, as in "host:", is valid, and neither its length nor its
    // value is limited.
    for (std::size_t i = 1; i < port.size(); ++i) {
      if (!IsDigit(port[i])) return false;
    }
    pos_ = end;
    return true;
  }

  static bool IsIpLiteral(std::string_view literal) noexcept {
    // An IPv6 address cannot begin with 'v', so the first character decides between the two forms.
    if (literal.empty() || (literal[0] != 'v' && literal[0] != 'V')) return IsIpv6(literal);
    std::size_t pos = 1;
    while (pos < literal.size() && IsHexDigit(literal[pos])) ++pos;
    // Needs a hex digit before the dot and a character after it: "v1.x" passes, "v1." does not.
    if (pos == 1 || pos + 1 >= literal.size() || literal[pos] != '.') return false;
    for (++pos; pos < literal.size(); ++pos) {
      const char c = literal[pos];
      if (!IsUnreserved(c) && !IsSubDelim(c) && c != ':') return false;
    }
    return true;
  }

  bool ReadComponent(const Component& component, std::string_view terminators) noexcept {
    std::size_t end = text_.find_first_of(terminators, pos_);
    // The fragment has no terminators and takes everything left, so a second '#' reaches the
    // character check and is refused.
    if (terminators.empty() || end == std::string_view::npos) end = text_.size();
    if (!IsComponent(text_.substr(pos_, end - pos_), component)) return false;
    pos_ = end;
    return true;
  }

  bool IsComponent(std::string_view part, const Component& component) const noexcept {
    std::size_t pos = 0;
    while (pos < part.size()) {
      const char c = part[pos];
      if (c == '%') {
        // The part has already been cut at its delimiters, so an escape cannot borrow digits from
        // beyond them: in "%4?1" the path is "%4" and fails.
        if (pos + 2 >= part.size() || !IsHexDigit(part[pos + 1]) || !IsHexDigit(part[pos + 2])) return false;
        pos += 3;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        // Decoding also advances `pos`. In plain URI mode the character is refused whatever it
        // decodes to.
        const char32_t cp = NextCodePoint(part, pos);
        if (!iri_ || cp == kInvalidCodePoint || !(IsUcsChar(cp) || (component.iprivate && IsPrivate(cp)))) {
          return false;
        }
      } else if (HasClass(c, kUnreserved | kSubDelim) || component.extra.find(c) != std::string_view::npos) {
        ++pos;
      } else {
        return false;
      }
    }
    return true;
  }

  std::string_view text_;
  bool iri_;
  std::size_t pos_ = 0;
};

constexpr std::size_t kMaxPrefixLength = 9999;

// Advances `pos` only on success, which ReadVarSpec relies on to inspect the character that ended
// the name. `pos` must be inside the text.
bool IsVarChar(std::string_view text, std::size_t& pos) noexcept {
  if (text[pos] == '%') {
    if (pos + 2 >= text.size() || !IsHexDigit(text[pos + 1]) || !IsHexDigit(text[pos + 2])) return false;
    pos += 3;
    return true;
  }
  if (!IsAlpha(text[pos]) && !IsDigit(text[pos]) && text[pos] != '_') return false;
  ++pos;
  return true;
}

// varspec of RFC 6570: varname *( ["."] varchar ) with an optional ":" max-length or "*".
bool ReadVarSpec(std::string_view text, std::size_t& pos) noexcept {
  if (pos >= text.size() || !IsVarChar(text, pos)) return false;
  while (pos < text.size()) {
    if (text[pos] == '.') {
      // A dot must be followed by a name character, so "a..b" and "a." fail.
      if (++pos >= text.size() || !IsVarChar(text, pos)) return false;
    } else if (!IsVarChar(text, pos)) {
      // Not an error yet: the character may be a modifier, a comma or the closing brace, and the
      // caller refuses anything else.
      break;
    }
  }
  if (pos < text.size() && text[pos] == '*') {
    ++pos;
  } else if (pos < text.size() && text[pos] == ':') {
    const std::size_t start = ++pos;
    std::size_t length = 0;
    // Five digits are enough to see that 10000 exceeds the limit, and stopping there keeps
    // `length` from overflowing.
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < 5)
      length = length * 10 + (text[pos++] - '0');
    // The empty test comes first, as `start` may be the end of the text.
    if (pos == start || text[start] == '0' || length > kMaxPrefixLength) return false;
  }
  return true;
}

// Expects `pos` on the opening brace and leaves it after the closing one. "{}" fails because at
// least one variable is required.
bool ReadExpression(std::string_view text, std::size_t& pos) noexcept {
  ++pos;
  if (pos < text.size() && std::string_view("+#./;?&").find(text[pos]) != std::string_view::npos) ++pos;
  while (true) {
    // Running out of text after a variable means the brace was not closed.
    if (!ReadVarSpec(text, pos) || pos >= text.size()) return false;
    if (text[pos] == '}') {
      ++pos;
      return true;
    }
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// literals of RFC 6570; the apostrophe is taken as a literal, as RFC 3986 sub-delims have it.
bool IsTemplateLiteral(char32_t cp) noexcept {
  if (cp >= 0x80) return IsUcsChar(cp) || IsPrivate(cp);
  // A percent sign would pass here, but IsUriTemplate handles it earlier as an escape. A '}'
  // without an opening brace is refused here.
  return cp > 0x20 && cp < 0x7F &&
         std::string_view("\"<>\\^`{|}").find(static_cast<char>(cp)) == std::string_view::npos;
}

}  // namespace

bool IsUri(std::string_view text) noexcept {
  return UriParser(text, false).ParseReference(true);
}

bool IsUriReference(std::string_view text) noexcept {
  return UriParser(text, false).ParseReference(false);
}

bool IsIri(std::string_view text) noexcept {
  return UriParser(text, true).ParseReference(true);
}

bool IsIriReference(std::string_view text) noexcept {
  return UriParser(text, true).ParseReference(false);
}

bool IsUriTemplate(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '{') {
      if (!ReadExpression(text, pos)) return false;
    } else if (text[pos] == '%') {
      if (pos + 2 >= text.size() || !IsHexDigit(text[pos + 1]) || !IsHexDigit(text[pos + 2])) return false;
      pos += 3;
    } else {
      // Reads at least one byte, so the loop moves on with each literal.
      const char32_t cp = NextCodePoint(text, pos);
      if (cp == kInvalidCodePoint || !IsTemplateLiteral(cp)) return false;
    }
  }
  return true;
}

}  // namespace JsonSchema::Formats

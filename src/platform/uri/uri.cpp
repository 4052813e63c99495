/*
 * Splits URIs into components, then either resolves a reference against a base or rewrites an
 * absolute URI into its canonical text. Both paths begin with Parse, whose result holds views into
 * the caller's string, so that string must outlive the components. Resolution puts the pieces
 * together as they were written, whereas Canonical also escapes characters and lowers case; a
 * resolved URI is thus not canonical until it goes through Uri.
 */
#include "platform/uri/uri.hpp"

#include <algorithm>

#include "platform/errors/exceptions.hpp"

namespace Platform {
namespace {

// An absent part differs from an empty one: "a:b?" has an empty query and gets its '?' back in
// Compose, "a:b" has none. The path is not optional, but may be empty.
struct Components {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsSchemeChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

Components Parse(std::string_view uri) {
  Components parts;
  // The order of the cuts matters. A fragment may hold '?', and a query may hold ':' and '/', so
  // each is taken off before the next delimiter is searched for: "a:b#c?d" has the fragment "c?d"
  // and no query.
  if (auto hash = uri.find('#'); hash != std::string_view::npos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (auto question = uri.find('?'); question != std::string_view::npos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  // A colon behind a character that a scheme cannot hold, as in "x/y:z", belongs to the path.
  if (auto colon = uri.find(':'); colon != std::string_view::npos && colon > 0 && IsAsciiLetter(uri[0]) &&
                                  std::all_of(uri.begin(), uri.begin() + colon, IsSchemeChar)) {
    parts.scheme = uri.substr(0, colon);
    uri = uri.substr(colon + 1);
  }
  if (uri.starts_with("//")) {
    auto end = uri.find('/', 2);
    parts.authority = uri.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
    uri = end == std::string_view::npos ? std::string_view{} : uri.substr(end);
  }
  parts.path = uri;
  return parts;
}

// Moves one segment at a time from input to output. For "/a/b/../c" the output grows to "/a/b",
// loses "/b" at "/..", and ends as "/a/c".
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      // The slash after ".." stays in the input to open the next segment, and a final "/.." leaves
      // "/", so "/a/.." becomes "/". With no segment left to drop the output stays empty, so ".."
      // cannot climb above the root.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      auto slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts behind a leading slash; found at position 0, it would give an empty
      // segment and the loop would never end.
      auto next = input.find('/', input[0] == '/' ? 1 : 0);
      auto segment = input.substr(0, next);
      output += segment;
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// The reference replaces what follows the last slash of the base path: "/a/b" and "c" give "/a/c".
// After an authority with no path a slash is put in, or "c" would run into the host.
std::string Merge(const Components& base, std::string_view referencePath) {
  if (base.authority && base.path.empty()) return "/" + std::string(referencePath);
  auto slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(referencePath);
  return std::string(base.path.substr(0, slash + 1)) + std::string(referencePath);
}

std::string Compose(const Components& parts, const std::string& path) {
  std::string out;
  if (parts.scheme) out.append(*parts.scheme).push_back(':');
  if (parts.authority) out.append("//").append(*parts.authority);
  out += path;
  if (parts.query) out.append("?").append(*parts.query);
  if (parts.fragment) out.append("#").append(*parts.fragment);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char HexDigit(int value) {
  return "0123456789ABCDEF"[value];
}

// Tells whether `c` may stay unescaped. Bytes from 0x80 up may; '%' is left to the caller, which
// has to look at the characters after it.
bool IsEncodedAsIs(char c, bool inFragment) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) return false;
  if (inFragment && c == '#') return false;
  return std::string_view(" \"<>\\^`{|}").find(c) == std::string_view::npos;
}

// Appends `part` with every escape in upper case and every character that a URI cannot hold encoded.
void AppendEscaped(std::string& out, std::string_view part, bool inFragment = false) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    // Only a '%' with two hexadecimal digits behind it is an escape, and it is copied whole so
    // that it is not escaped twice: "%c3" becomes "%C3", but "%zz" becomes "%25zz".
    if (c == '%' && i + 2 < part.size() && HexValue(part[i + 1]) >= 0 && HexValue(part[i + 2]) >= 0) {
      out.push_back('%');
      out.push_back(HexDigit(HexValue(part[i + 1])));
      out.push_back(HexDigit(HexValue(part[i + 2])));
      i += 2;
    } else if (c != '%' && IsEncodedAsIs(c, inFragment)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(HexDigit(byte >> 4));
      out.push_back(HexDigit(byte & 0xF));
    }
  }
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// userinfo "@" host ":" port, the host (a bracketed IP literal included) in lower case.
void AppendAuthority(std::string& out, std::string_view authority) {
  // The last '@' divides, so an earlier one stays in the userinfo, whose letter case is kept.
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    AppendEscaped(out, authority.substr(0, at + 1));
    authority.remove_prefix(at + 1);
  }
  auto colon = authority.rfind(':');
  // A ']' after the last colon shows that this colon is inside the brackets: "[::1]" has no port,
  // "[::1]:80" has one.
  if (colon != std::string_view::npos && authority.find(']', colon) != std::string_view::npos)
    colon = std::string_view::npos;
  // Lowering comes first because it also lowers the digits of escapes, which AppendEscaped then
  // puts back in upper case.
  AppendEscaped(out, AsciiLower(authority.substr(0, colon)));
  if (colon != std::string_view::npos) AppendEscaped(out, authority.substr(colon));
}

// `parts.scheme` must be set, since it is read without a test; TryParseAbsolute checks it before
// the call.
std::string Canonical(const Components& parts) {
  std::string out = AsciiLower(*parts.scheme);
  out.push_back(':');
  if (parts.authority) {
    out.append("//");
    AppendAuthority(out, *parts.authority);
  }
  std::string path;
  AppendEscaped(path, parts.path);
  // Paths without a leading slash, such as "a:b" in "urn:a:b", keep their dots as written.
  out += path.starts_with('/') ? RemoveDotSegments(path) : path;
  if (parts.query) {
    out.push_back('?');
    AppendEscaped(out, *parts.query);
  }
  if (parts.fragment) {
    out.push_back('#');
    AppendEscaped(out, *parts.fragment, true);
  }
  return out;
}

}  // namespace

std::string ResolveUri(std::string_view base, std::string_view reference) {
  auto ref = Parse(reference);
  auto b = Parse(base);
  Components target;
  std::string path;
  if (ref.scheme) {
    target = ref;
    path = RemoveDotSegments(ref.path);
  } else if (ref.authority) {
    target = ref;
    target.scheme = b.scheme;
    path = RemoveDotSegments(ref.path);
  } else {
    target.scheme = b.scheme;
    target.authority = b.authority;
    target.fragment = ref.fragment;
    if (ref.path.empty()) {
      path = std::string(b.path);
      // The base's query lives on only when the reference has neither a path nor a query of its
      // own; a bare "?" counts as a query and replaces it.
      target.query = ref.query ? ref.query : b.query;
    } else {
      path = RemoveDotSegments(ref.path.starts_with('/') ? std::string(ref.path) : Merge(b, ref.path));
      target.query = ref.query;
    }
  }
  return Compose(target, path);
}

UriParts SplitFragment(std::string_view uri) {
  UriParts parts;
  auto hash = uri.find('#');
  parts.withoutFragment = std::string(uri.substr(0, hash));
  // The flag tells "a#" from "a", which both have an empty `fragment`.
  if (hash != std::string_view::npos) {
    parts.hasFragment = true;
    parts.fragment = PercentDecode(uri.substr(hash + 1));
  }
  return parts;
}

// Works in a single pass and does not read its output again, so "%2541" gives "%41". An incomplete
// escape is copied as it stands, and the resulting bytes are not checked to be UTF-8.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Uri Uri::ParseAbsolute(std::string_view text) {
  if (auto uri = TryParseAbsolute(text)) return *std::move(uri);
  throw FormatException("'" + std::string(text) + "' is not an absolute URI");
}

std::optional<Uri> Uri::TryParseAbsolute(std::string_view text) {
  Components parts = Parse(text);
  if (!parts.scheme) return std::nullopt;
  return Uri(Canonical(parts));
}

std::string CanonicalUriText(std::string_view text) {
  return Uri::ParseAbsolute(text).ToString();
}

}  // namespace Platform

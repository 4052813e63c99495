/*
 * Resolves URI references and builds the keys for schema locations, working on text alone without
 * checking that a URI is well formed. ResolveUri splits both inputs with Parse, picks each
 * component from the reference or the base, cleans the path and joins the result with Compose.
 * SplitFragment and LocationKey are near opposites: one takes a URI apart and decodes its
 * fragment, the other joins the two without encoding anything.
 */
#include "jsonschema/uri.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace JsonSchema {
namespace {

// Views into the parsed string, which must outlive them. An empty optional means the component is
// absent, which differs from present but empty: "a?" has a query, "a" has none.
struct Components {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

Components Parse(std::string_view uri) {
  Components parts;
  // The fragment is cut off first, then the query, so a '?' after '#' stays in the fragment and
  // neither can be mistaken for a scheme or path.
  if (auto hash = uri.find('#'); hash != std::string_view::npos) {
    parts.fragment = uri.substr(hash + 1);
    uri = uri.substr(0, hash);
  }
  if (auto question = uri.find('?'); question != std::string_view::npos) {
    parts.query = uri.substr(question + 1);
    uri = uri.substr(0, question);
  }
  // Only the first colon can end a scheme, and only after a letter and scheme characters:
  // "urn:a:b" gives "urn" and the path "a:b", while "a/b:c" is all path.
  if (auto colon = uri.find(':'); colon != std::string_view::npos && colon > 0 &&
                                  std::isalpha(static_cast<unsigned char>(uri[0])) &&
                                  std::all_of(uri.begin(), uri.begin() + colon, IsSchemeChar) &&
                                  uri.substr(0, colon).find('/') == std::string_view::npos) {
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

// Moves segments from input to output, each with its leading slash. For "/a/b/../c" the output
// grows to "/a/b", "/../c" becomes "/c" and cuts the output back to "/a", and the result is
// "/a/c".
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
      // The slash is kept to start the next segment. With nothing left to remove, the output just
      // stays empty, so "/../a" gives "/a".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      auto slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      auto next = input.find('/', input[0] == '/' ? 1 : 0);
      auto segment = input.substr(0, next);
      output += segment;
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// Replaces what follows the last slash of the base path: "/a/b" with "c" gives "/a/c". An
// authority without a path needs the added slash, or host and path would run together.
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
    // The base's fragment is never carried over: "urn:x#a" with an empty reference gives "urn:x".
    target.scheme = b.scheme;
    target.authority = b.authority;
    target.fragment = ref.fragment;
    if (ref.path.empty()) {
      path = std::string(b.path);
      // The base's query survives only when the reference has neither path nor query.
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
  // Without a '#' the length is npos, which takes the whole string. hasFragment tells "x#" from
  // "x", as both have an empty fragment.
  parts.withoutFragment = std::string(uri.substr(0, hash));
  if (hash != std::string_view::npos) {
    parts.hasFragment = true;
    parts.fragment = PercentDecode(uri.substr(hash + 1));
  }
  return parts;
}

// Malformed or cut-off escapes such as "%zz" or "%4" are copied as they are. Decoded characters
// are not read again, so "%2541" gives "%41".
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

std::string LocationKey(std::string_view uriWithoutFragment, std::string_view fragment) {
  std::string key(uriWithoutFragment);
  // The '#' is added even for an empty fragment, so the root of "urn:x" has the key "urn:x#".
  key.push_back('#');
  key.append(fragment);
  return key;
}

}  // namespace JsonSchema

#pragma once

#include <string>
#include <string_view>

namespace JsonSchema {

/// RFC 3986 reference resolution (section 5.2) of `reference` against the absolute URI `base`.
std::string ResolveUri(std::string_view base, std::string_view reference);

/// The URI without its fragment, and the fragment (percent-decoded, without '#').
struct UriParts {
  std::string withoutFragment;
  std::string fragment;
  bool hasFragment = false;
};
UriParts SplitFragment(std::string_view uri);

std::string PercentDecode(std::string_view text);

/// The key under which a schema location is looked up: the URI without fragment, '#', the decoded fragment.
std::string LocationKey(std::string_view uriWithoutFragment, std::string_view fragment);

}  // namespace JsonSchema

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// An absolute URI: a scheme (a letter, then letters, digits, '+', '-' or '.'), ':' and the rest, a query
/// and a fragment allowed. Parsing is lenient about what schema documents carry and keeps one canonical text,
/// so that two spellings of one identifier compare, filter and key alike:
/// - the scheme and the host in lower case (ASCII letters only);
/// - percent-escapes with upper-case digits; a '%' that starts no escape becomes "%25";
/// - spaces, control characters, '"', '<', '>', '\', '^', '`', '{', '|', '}' and a second '#'
/// percent-encoded;
/// - characters beyond ASCII kept as UTF-8, so an internationalised host reads as written;
/// - "." and ".." segments of a path that starts with '/' removed.
class Uri {
 public:
  /// Throws FormatException when the text has no scheme.
  static Uri ParseAbsolute(std::string_view text);
  static std::optional<Uri> TryParseAbsolute(std::string_view text);

  /// The canonical text; parsing it again gives the same text.
  const std::string& ToString() const noexcept { return text_; }

  friend bool operator==(const Uri&, const Uri&) = default;

 private:
  explicit Uri(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

/// The canonical text of the absolute URI `text`; throws FormatException when it is not one.
std::string CanonicalUriText(std::string_view text);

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

}  // namespace Platform

/*
 * Parses route patterns into segments when they are mapped, and picks an endpoint for each request
 * by scanning the whole table. A group joins its prefix to each tail, so an endpoint always holds
 * its full pattern. Endpoints and group conventions live in the router's deques, where appending
 * leaves existing elements in place; builders, groups and match results hold plain pointers to
 * them or to the router, which must therefore outlive them. At request time the path is split and
 * decoded once, then compared with each template.
 */
#include "platform/http/router.hpp"

#include <boost/url/pct_string_view.hpp>
#include <fmt/format.h>

#include <algorithm>

#include "platform/errors/exceptions.hpp"
#include "platform/http/media_type.hpp"
#include "platform/text/text_case.hpp"

namespace Platform::Http {
namespace {

std::string_view TrimSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Empty segments inside the text are visited too: "a//b" gives "a", "" and "b". Text that is empty
// or only slashes gives no segment at all.
template <class Visit>
void ForEachSegment(std::string_view text, Visit visit) {
  text = TrimSlashes(text);
  if (text.empty()) return;
  for (std::size_t start = 0;;) {
    const auto end = text.find('/', start);
    visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

RouteTemplate::Segment ParseSegment(std::string_view text, std::string_view pattern) {
  const auto open = text.find('{');
  const auto close = text.find('}');
  if (open == std::string_view::npos && close == std::string_view::npos) return {false, std::string(text)};
  // The first "}" must be the last character, which also rules out a second one. "{id}" passes
  // with braces at 0 and 3; "{a}{b}" fails because its first "}" is at 2, and "{}" fails on its
  // length.
  if (open != 0 || close != text.size() - 1 || text.find('{', 1) != std::string_view::npos || text.size() < 3) {
    throw ArgumentException(fmt::format("invalid route segment '{}' in pattern '{}'", text, pattern));
  }
  return {true, std::string(text.substr(1, text.size() - 2))};
}

std::string DecodeSegment(std::string_view segment) {
  if (segment.find('%') == std::string_view::npos) return std::string(segment);
  // "%2F" must not become a separator, and it cannot here: the path is already split.
  const auto valid = boost::urls::make_pct_string_view(segment);
  // Without options a "+" stays a plus, unlike in a query. A segment with an invalid escape is
  // kept as sent.
  return valid ? valid->decode() : std::string(segment);
}

// Literal segments rank above parameters, compared from the left.
bool RanksAbove(const RouteTemplate& left, const RouteTemplate& right) {
  const auto& a = left.Segments();
  const auto& b = right.Segments();
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    // The first position where the kinds differ decides: "api/{x}" ranks above "{y}/list" whatever
    // follows.
    if (a[i].isParameter != b[i].isParameter) return !a[i].isParameter;
  }
  // A tie ranks neither above the other, which lets Router::Match keep the endpoint mapped
  // earlier.
  return false;
}

}  // namespace

RouteTemplate::RouteTemplate(std::string_view text) : text_(text) {
  ForEachSegment(text, [&](std::string_view segment) { segments_.push_back(ParseSegment(segment, text)); });
  const auto names = ParameterNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      // Compared without regard to case because Request::RouteValue looks names up that way;
      // "{id}" and "{ID}" would hide one another.
      if (Text::EqualsIgnoreAsciiCase(names[i], names[j])) {
        throw ArgumentException(fmt::format("route parameter '{}' appears twice in '{}'", names[i], text));
      }
    }
  }
}

std::vector<std::string> RouteTemplate::ParameterNames() const {
  std::vector<std::string> names;
  for (const auto& segment : segments_) {
    if (segment.isParameter) names.push_back(segment.text);
  }
  return names;
}

bool RouteTemplate::Match(std::span<const std::string> pathSegments, NameValues& values) const {
  if (pathSegments.size() != segments_.size()) return false;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const auto& segment = segments_[i];
    if (segment.isParameter ? pathSegments[i].empty() : !Text::EqualsIgnoreAsciiCase(segment.text, pathSegments[i])) {
      return false;
    }
  }
  // Filled only after every segment has matched, so a failed match leaves the caller's values
  // untouched.
  values.clear();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].isParameter) values.emplace_back(segments_[i].text, pathSegments[i]);
  }
  return true;
}

// The joined text is parsed afresh, so a parameter name used in both prefix and tail throws here.
// "api/" and "/x" give "api/x"; an empty tail gives the prefix without its trailing slashes.
RouteTemplate RouteTemplate::Combine(const RouteTemplate& prefix, std::string_view tail) {
  std::string text = prefix.text_;
  while (!text.empty() && text.back() == '/') text.pop_back();
  while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
  if (!tail.empty()) {
    if (!text.empty()) text.push_back('/');
    text.append(tail);
  }
  return RouteTemplate(text);
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> segments;
  // Takes off at most one slash at each end, whereas patterns lose all of theirs: "/a//" gives "a"
  // and "", and no parameter accepts the empty segment. "/" gives no segments and matches an empty
  // pattern.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return segments;
  for (std::size_t start = 0;;) {
    const auto end = path.find('/', start);
    segments.push_back(
        DecodeSegment(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return segments;
    start = end + 1;
  }
}

std::vector<std::string> Endpoint::AuthorizationPolicies() const {
  auto policies = policies_;
  // Walks from the innermost group outwards at call time, so policies added to a group after
  // mapping are included. Duplicates are kept.
  for (const auto* group = group_; group != nullptr; group = group->parent) {
    policies.insert(policies.end(), group->policies.begin(), group->policies.end());
  }
  return policies;
}

EndpointBuilder RouteGroup::Map(beast_http::verb verb, std::string_view tail, Handler handler) {
  return router_->Add(verb, RouteTemplate::Combine(prefix_, tail), std::move(handler), conventions_);
}

EndpointBuilder RouteGroup::MapGet(std::string_view tail, Handler handler) {
  return Map(beast_http::verb::get, tail, std::move(handler));
}

EndpointBuilder RouteGroup::MapPost(std::string_view tail, Handler handler) {
  return Map(beast_http::verb::post, tail, std::move(handler));
}

RouteGroup RouteGroup::MapGroup(std::string_view tail) {
  auto& conventions = router_->groups_.emplace_back();
  // Linked to the outer group, not copied from it, so a policy added there later still reaches
  // this group's endpoints.
  conventions.parent = conventions_;
  return RouteGroup(*router_, RouteTemplate::Combine(prefix_, tail), conventions);
}

RouteGroup& RouteGroup::RequireAuthorization(std::string policy) {
  conventions_->policies.push_back(std::move(policy));
  return *this;
}

EndpointBuilder Router::Add(beast_http::verb verb, RouteTemplate pattern, Handler handler,
                            const detail::GroupConventions* group) {
  return EndpointBuilder(endpoints_.emplace_back(verb, std::move(pattern), std::move(handler), group));
}

EndpointBuilder Router::Map(beast_http::verb verb, std::string_view pattern, Handler handler) {
  return Add(verb, RouteTemplate(pattern), std::move(handler), nullptr);
}

EndpointBuilder Router::MapGet(std::string_view pattern, Handler handler) {
  return Map(beast_http::verb::get, pattern, std::move(handler));
}

EndpointBuilder Router::MapPost(std::string_view pattern, Handler handler) {
  return Map(beast_http::verb::post, pattern, std::move(handler));
}

RouteGroup Router::MapGroup(std::string_view prefix) {
  return RouteGroup(*this, RouteTemplate(prefix), groups_.emplace_back());
}

RouteMatch Router::Match(beast_http::verb verb, std::string_view path,
                         std::optional<std::string_view> contentType) const {
  const auto segments = SplitPath(path);
  // An empty Content-Type counts as none: the body binding reports it.
  const bool contentTypeRefused = contentType && !contentType->empty() && !IsJsonMediaType(*contentType);
  RouteMatch match;
  bool pathMatched = false;
  bool refusedForMediaType = false;
  NameValues values;
  for (const auto& endpoint : endpoints_) {
    if (!endpoint.Template().Match(segments, values)) continue;
    pathMatched = true;
    if (endpoint.Verb() != verb) {
      // Each verb is listed once, even when several patterns for it match the path.
      if (std::find(match.allowedVerbs.begin(), match.allowedVerbs.end(), endpoint.Verb()) ==
          match.allowedVerbs.end()) {
        match.allowedVerbs.push_back(endpoint.Verb());
      }
      continue;
    }
    if (endpoint.AcceptsJson() && contentTypeRefused) {
      refusedForMediaType = true;
      // Only this endpoint is passed over; another with the same verb that does not declare a JSON
      // body can still be selected.
      continue;
    }
    if (match.endpoint == nullptr || RanksAbove(endpoint.Template(), match.endpoint->Template())) {
      match.endpoint = &endpoint;
      // Copied, not moved, since the next endpoint's match reuses `values`.
      match.routeValues = values;
    }
  }
  // A match outweighs a refused media type, which outweighs a wrong verb. With GET and JSON POST
  // routes on one path, a POST of "text/plain" gives UnsupportedMediaType, and the collected GET
  // is dropped from the allowed verbs.
  if (match.endpoint != nullptr) {
    match.kind = RouteMatchKind::Matched;
    match.allowedVerbs.clear();
  } else if (refusedForMediaType) {
    match.kind = RouteMatchKind::UnsupportedMediaType;
    match.allowedVerbs.clear();
  } else {
    match.kind = pathMatched ? RouteMatchKind::MethodNotAllowed : RouteMatchKind::NotFound;
  }
  return match;
}

}  // namespace Platform::Http

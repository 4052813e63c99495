#pragma once

#include <boost/beast/http/verb.hpp>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/handler.hpp"

namespace Platform::Http {

/// A route pattern of literal segments and whole-segment parameters: "api/v1/{slug}/create".
class RouteTemplate {
 public:
  struct Segment {
    bool isParameter;
    std::string text;  // the literal, or the parameter's name
  };

  /// Throws `ArgumentException` for a malformed pattern (unbalanced braces, a parameter sharing its
  /// segment with text, an empty or repeated parameter name).
  explicit RouteTemplate(std::string_view text);

  /// The pattern as written, the text metrics and logs show as the route.
  const std::string& Text() const noexcept { return text_; }
  const std::vector<Segment>& Segments() const noexcept { return segments_; }
  std::vector<std::string> ParameterNames() const;

  /// Matches decoded path segments: literals without regard to case, parameters any non-empty segment.
  bool Match(std::span<const std::string> pathSegments, NameValues& values) const;

  /// The pattern `prefix` followed by `tail`, joined by one "/".
  static RouteTemplate Combine(const RouteTemplate& prefix, std::string_view tail);

 private:
  std::string text_;
  std::vector<Segment> segments_;
};

/// The decoded segments of an escaped request path; a trailing "/" is ignored. "%2F" stays a character
/// of its segment.
std::vector<std::string> SplitPath(std::string_view path);

namespace detail {
struct GroupConventions {
  const GroupConventions* parent = nullptr;
  std::vector<std::string> policies;
};
}  // namespace detail

/// One route of the routing table: verb, pattern, handler and metadata.
class Endpoint {
 public:
  Endpoint(beast_http::verb verb, RouteTemplate pattern, Handler handler, const detail::GroupConventions* group)
      : verb_(verb), template_(std::move(pattern)), handler_(std::move(handler)), group_(group) {}

  beast_http::verb Verb() const noexcept { return verb_; }
  const RouteTemplate& Template() const noexcept { return template_; }
  const Handler& Handle() const noexcept { return handler_; }
  /// A body route: a request with a Content-Type that is not JSON is answered 415 by routing.
  bool AcceptsJson() const noexcept { return acceptsJson_; }
  /// The authorization policies of the endpoint and of the groups it belongs to.
  std::vector<std::string> AuthorizationPolicies() const;
  bool RequiresAuthorization() const { return !AuthorizationPolicies().empty(); }

 private:
  friend class EndpointBuilder;
  beast_http::verb verb_;
  RouteTemplate template_;
  Handler handler_;
  const detail::GroupConventions* group_;
  bool acceptsJson_ = false;
  std::vector<std::string> policies_;
};

/// Adds metadata to an endpoint just mapped.
class EndpointBuilder {
 public:
  explicit EndpointBuilder(Endpoint& endpoint) : endpoint_(&endpoint) {}
  /// Declares a JSON body ("application/json" or a "+json" media type).
  EndpointBuilder& AcceptsJson() {
    endpoint_->acceptsJson_ = true;
    return *this;
  }
  EndpointBuilder& RequireAuthorization(std::string policy) {
    endpoint_->policies_.push_back(std::move(policy));
    return *this;
  }
  const Endpoint& Get() const noexcept { return *endpoint_; }

 private:
  Endpoint* endpoint_;
};

enum class RouteMatchKind { Matched, NotFound, MethodNotAllowed, UnsupportedMediaType };

struct RouteMatch {
  RouteMatchKind kind = RouteMatchKind::NotFound;
  const Endpoint* endpoint = nullptr;
  NameValues routeValues;
  std::vector<beast_http::verb> allowedVerbs;  // for MethodNotAllowed
};

class Router;

/// Routes under a common prefix, sharing conventions such as an authorization policy.
class RouteGroup {
 public:
  EndpointBuilder Map(beast_http::verb verb, std::string_view tail, Handler handler);
  EndpointBuilder MapGet(std::string_view tail, Handler handler);
  EndpointBuilder MapPost(std::string_view tail, Handler handler);
  RouteGroup MapGroup(std::string_view tail);
  /// Every endpoint of the group, mapped before or after this call, requires `policy`.
  RouteGroup& RequireAuthorization(std::string policy);

 private:
  friend class Router;
  RouteGroup(Router& router, RouteTemplate prefix, detail::GroupConventions& conventions)
      : router_(&router), prefix_(std::move(prefix)), conventions_(&conventions) {}
  Router* router_;
  RouteTemplate prefix_;
  detail::GroupConventions* conventions_;
};

/// The routing table. Map everything before serving; matching is then read-only and thread-safe.
class Router {
 public:
  Router() = default;
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  EndpointBuilder Map(beast_http::verb verb, std::string_view pattern, Handler handler);
  EndpointBuilder MapGet(std::string_view pattern, Handler handler);
  EndpointBuilder MapPost(std::string_view pattern, Handler handler);
  RouteGroup MapGroup(std::string_view prefix);

  /// Selects the endpoint for a request. Among the endpoints whose pattern matches the path and whose
  /// verb is the request's, the one whose segments rank higher wins (compared from the left, a literal
  /// above a parameter; the earlier mapped on a tie). No pattern matching: NotFound; patterns matching only
  /// for other verbs: MethodNotAllowed; a non-JSON Content-Type for body routes only: UnsupportedMediaType.
  RouteMatch Match(beast_http::verb verb, std::string_view path, std::optional<std::string_view> contentType) const;

  /// Every endpoint in mapping order.
  const std::deque<Endpoint>& Endpoints() const noexcept { return endpoints_; }

 private:
  friend class RouteGroup;
  EndpointBuilder Add(beast_http::verb verb, RouteTemplate pattern, Handler handler,
                      const detail::GroupConventions* group);
  std::deque<Endpoint> endpoints_;
  std::deque<detail::GroupConventions> groups_;
};

}  // namespace Platform::Http

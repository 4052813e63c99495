#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/handler.hpp"
#include "platform/http/response.hpp"
#include "platform/logging/logger.hpp"

namespace Platform::Http {

/// One statement about the user: its type (a name claim, ...), value and who issued it.
struct Claim {
  std::string Type;
  std::string Value;
  std::string ValueType;
  std::string Issuer;
  std::string OriginalIssuer;
};

inline constexpr std::string_view kNameClaimType = "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/name";
inline constexpr std::string_view kStringClaimValueType = "http://www.w3.org/2001/XMLSchema#string";

/// Who a request was authenticated as, and by which scheme (`AuthenticationType`).
struct ClaimsIdentity {
  std::vector<Claim> Claims;
  std::string AuthenticationType;

  bool IsAuthenticated() const noexcept { return !AuthenticationType.empty(); }
  /// The value of the first name claim.
  std::optional<std::string_view> Name() const;
};

/// The identity a scheme vouches for; kept in the request's items for the endpoint.
struct AuthenticationTicket {
  ClaimsIdentity Principal;
  std::string AuthenticationScheme;
};

/// What a scheme made of a request: a ticket, a failure with its reason (for the log only), or nothing.
class AuthenticateResult {
 public:
  static AuthenticateResult Success(AuthenticationTicket ticket);
  static AuthenticateResult Fail(std::string message);
  static AuthenticateResult NoResult();

  bool Succeeded() const noexcept { return ticket_.has_value(); }
  const std::optional<AuthenticationTicket>& Ticket() const noexcept { return ticket_; }
  /// The reason of a failure; none on success or without a result.
  const std::optional<std::string>& FailureMessage() const noexcept { return failure_; }

 private:
  std::optional<AuthenticationTicket> ticket_;
  std::optional<std::string> failure_;
};

/// One scheme's work for one request. Made anew per request by the scheme's factory, so it may read
/// settings that change while the service runs.
class AuthenticationHandler {
 public:
  virtual ~AuthenticationHandler() = default;
  virtual boost::asio::awaitable<AuthenticateResult> HandleAuthenticateAsync(Request& request) = 0;
  /// The answer when the scheme's user is required and absent: 401 with an empty body, no
  /// "WWW-Authenticate".
  virtual Response HandleChallenge(Request& request);
  /// The log category of the handler's own lines.
  virtual std::string_view LogCategory() const = 0;
};

/// What makes a request authorized: authenticated by one of `AuthenticationSchemes`.
struct AuthorizationPolicy {
  std::vector<std::string> AuthenticationSchemes;
  bool RequireAuthenticatedUser = true;
};

/// The authentication schemes and authorization policies of the process: registered at start-up, read
/// only while serving.
class AuthenticationServices {
 public:
  using HandlerFactory = std::function<std::unique_ptr<AuthenticationHandler>()>;

  void AddScheme(std::string name, HandlerFactory factory);
  void AddPolicy(std::string name, AuthorizationPolicy policy);

  /// Throws `InvalidOperationException` for a scheme or policy nobody registered.
  const HandlerFactory& Scheme(std::string_view name) const;
  const AuthorizationPolicy& Policy(std::string_view name) const;

 private:
  std::map<std::string, HandlerFactory, std::less<>> schemes_;
  std::map<std::string, AuthorizationPolicy, std::less<>> policies_;
};

/// The authorization stage, after routing: a selected endpoint that requires policies runs only for a
/// request that one of their schemes authenticates (its ticket goes to the request's items); otherwise
/// every scheme challenges and the first challenge answers. Logs with the request's logger from its items
/// when there is one.
Middleware AuthorizationMiddleware(const AuthenticationServices& services);

}  // namespace Platform::Http

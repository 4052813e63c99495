#include "platform/http/authentication.hpp"

#include "platform/errors/exceptions.hpp"
#include "platform/http/request_logger.hpp"
#include "platform/http/router.hpp"

namespace Platform::Http {

std::optional<std::string_view> ClaimsIdentity::Name() const {
  for (const auto& claim : Claims) {
    if (claim.Type == kNameClaimType) return std::string_view(claim.Value);
  }
  return std::nullopt;
}

AuthenticateResult AuthenticateResult::Success(AuthenticationTicket ticket) {
  AuthenticateResult result;
  result.ticket_ = std::move(ticket);
  return result;
}

AuthenticateResult AuthenticateResult::Fail(std::string message) {
  AuthenticateResult result;
  result.failure_ = std::move(message);
  return result;
}

AuthenticateResult AuthenticateResult::NoResult() { return {}; }

Response AuthenticationHandler::HandleChallenge(Request&) { return Response(beast_http::status::unauthorized); }

void AuthenticationServices::AddScheme(std::string name, HandlerFactory factory) {
  schemes_.insert_or_assign(std::move(name), std::move(factory));
}

void AuthenticationServices::AddPolicy(std::string name, AuthorizationPolicy policy) {
  policies_.insert_or_assign(std::move(name), std::move(policy));
}

const AuthenticationServices::HandlerFactory& AuthenticationServices::Scheme(std::string_view name) const {
  const auto found = schemes_.find(name);
  if (found == schemes_.end()) {
    throw InvalidOperationException("No authentication handler is registered for the scheme '" + std::string(name) + "'.");
  }
  return found->second;
}

const AuthorizationPolicy& AuthenticationServices::Policy(std::string_view name) const {
  const auto found = policies_.find(name);
  if (found == policies_.end()) {
    throw InvalidOperationException("The AuthorizationPolicy named: '" + std::string(name) + "' was not found.");
  }
  return found->second;
}

namespace {

struct SchemeRun {
  std::string scheme;
  std::unique_ptr<AuthenticationHandler> handler;
};

boost::asio::awaitable<std::optional<AuthenticationTicket>> AuthenticateAsync(Request& request, SchemeRun& run) {
  const auto result = co_await run.handler->HandleAuthenticateAsync(request);
  const auto logger = RequestLogger(request, run.handler->LogCategory());
  if (result.Succeeded()) {
    logger.Debug("AuthenticationScheme: {AuthenticationScheme} was successfully authenticated.", run.scheme);
  } else if (result.FailureMessage()) {
    logger.Information("{AuthenticationScheme} was not authenticated. Failure message: {FailureMessage}", run.scheme,
                       *result.FailureMessage());
  } else {
    logger.Debug("AuthenticationScheme: {AuthenticationScheme} was not authenticated.", run.scheme);
  }
  co_return result.Ticket();
}

std::vector<std::string> SchemesOf(const AuthenticationServices& services, const std::vector<std::string>& policies) {
  std::vector<std::string> schemes;
  for (const auto& name : policies) {
    for (const auto& scheme : services.Policy(name).AuthenticationSchemes) {
      if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) schemes.push_back(scheme);
    }
  }
  return schemes;
}

boost::asio::awaitable<Response> AuthorizeAsync(const AuthenticationServices& services, std::vector<std::string> policies,
                                                Request& request, const Handler& next) {
  std::vector<SchemeRun> runs;
  for (auto& scheme : SchemesOf(services, policies)) runs.push_back({scheme, services.Scheme(scheme)()});
  for (auto& run : runs) {
    if (auto ticket = co_await AuthenticateAsync(request, run)) {
      request.Items().Emplace<AuthenticationTicket>(std::move(*ticket));
      co_return co_await next(request);
    }
  }
  std::optional<Response> challenge;
  for (auto& run : runs) {
    auto response = run.handler->HandleChallenge(request);
    RequestLogger(request, run.handler->LogCategory())
        .Information("AuthenticationScheme: {AuthenticationScheme} was challenged.", run.scheme);
    if (!challenge) challenge = std::move(response);
  }
  co_return challenge ? std::move(*challenge) : Response(beast_http::status::unauthorized);
}

}  // namespace

Middleware AuthorizationMiddleware(const AuthenticationServices& services) {
  return [&services](Request& request, const Handler& next) -> boost::asio::awaitable<Response> {
    const auto* endpoint = request.SelectedEndpoint();
    auto policies = endpoint != nullptr ? endpoint->AuthorizationPolicies() : std::vector<std::string>();
    if (policies.empty()) return next(request);
    return AuthorizeAsync(services, std::move(policies), request, next);
  };
}

}  // namespace Platform::Http

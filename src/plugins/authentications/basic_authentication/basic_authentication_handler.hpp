#pragma once

#include "platform/http/authentication.hpp"
#include "plugins/authentications/basic_authentication/basic_authentication_pluggin.hpp"

namespace Brastoke::Pluggins::Authentications::BasicAuthentication {

/// Checks one request's "Authorization" header against the settings read when the handler was made
/// (one handler per request, so changed settings files count from the next request on).
class BasicAuthenticationHandler final : public Platform::Http::AuthenticationHandler {
 public:
  explicit BasicAuthenticationHandler(const Platform::Config::Configuration& configuration);

  /// Fails with "Missing Authorization Header", "Invalid Authorization Header" or "Invalid Username or
  /// Password"; the scheme word of the header is not looked at.
  boost::asio::awaitable<Platform::Http::AuthenticateResult> HandleAuthenticateAsync(
      Platform::Http::Request& request) override;
  std::string_view LogCategory() const override;

  /// The same decision for a header value (none: no header), without a request.
  Platform::Http::AuthenticateResult Authenticate(const std::optional<std::string>& authorization) const;

 private:
  BasicSettings settings_;
};

}  // namespace Brastoke::Pluggins::Authentications::BasicAuthentication

#include "plugins/authentications/basic_authentication/basic_authentication_pluggin.hpp"

#include "plugins/authentications/basic_authentication/basic_authentication_handler.hpp"

namespace Brastoke::Pluggins::Authentications::BasicAuthentication {

BasicAuthentication::BasicAuthentication(const Platform::Config::Configuration& configuration) {
  const auto section = configuration.GetSection(kBasicSection);
  settings_.Username = section.Get("Username");
  settings_.Password = section.Get("Password");
}

bool BasicAuthenticationPluggin::Enabled() const {
  return HaveAuthenticationPluggin() && Configuration().GetSection(kBasicSection).Exists();
}

void BasicAuthenticationPluggin::RegisterPluggin(Platform::Http::AuthenticationServices& services) const {
  services.AddPolicy(std::string(kAnyAuthPolicy), {.AuthenticationSchemes = {std::string(kBasicAuthenticationScheme)},
                                                   .RequireAuthenticatedUser = true});
  services.AddScheme(std::string(kBasicAuthenticationScheme), [&configuration = Configuration()] {
    return std::make_unique<BasicAuthenticationHandler>(configuration);
  });
}

}  // namespace Brastoke::Pluggins::Authentications::BasicAuthentication

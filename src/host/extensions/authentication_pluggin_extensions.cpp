#include "host/extensions/authentication_pluggin_extensions.hpp"

#include "plugins/authentications/basic_authentication/basic_authentication_pluggin.hpp"

namespace Brastoke::Api::Extensions {

namespace Authentications = Brastoke::Pluggins::Authentications;

bool AuthenticationPlugginExtensions::RegisterAuthenticationPluggin(Platform::Http::AuthenticationServices& services,
                                                                    const Platform::Config::Configuration& configuration) {
  const Authentications::BasicAuthentication::BasicAuthenticationPluggin pluggin(configuration);
  if (!pluggin.Enabled()) return false;
  pluggin.RegisterPluggin(services);
  return true;
}

Platform::Http::PipelineBuilder& AuthenticationPlugginExtensions::UseAuthorization(
    Platform::Http::PipelineBuilder& app, const Platform::Http::AuthenticationServices& services,
    bool authenticationEnabled) {
  if (!authenticationEnabled) return app;
  return app.Use(Platform::Http::AuthorizationMiddleware(services));
}

Platform::Http::RouteGroup& AuthenticationPlugginExtensions::RequireAuthorization(Platform::Http::RouteGroup& group,
                                                                                  bool requireAuthorization) {
  if (!requireAuthorization) return group;
  return group.RequireAuthorization(std::string(Authentications::kAnyAuthPolicy));
}

}  // namespace Brastoke::Api::Extensions

#pragma once

#include "platform/config/configuration.hpp"
#include "platform/http/authentication.hpp"
#include "platform/http/pipeline.hpp"
#include "platform/http/router.hpp"

namespace Brastoke::Api::Extensions {

class AuthenticationPlugginExtensions {
 public:
  /// Registers the Basic authentication plug-in when "Authentication:Basic" is configured; the result says
  /// whether authentication is enabled. `configuration` must outlive `services`: each request's handler
  /// reads the credentials in force at that request.
  static bool RegisterAuthenticationPluggin(Platform::Http::AuthenticationServices& services,
                                            const Platform::Config::Configuration& configuration);

  /// The stage after routing that lets requests to protected endpoints through only when authenticated;
  /// nothing is added when authentication is not enabled.
  static Platform::Http::PipelineBuilder& UseAuthorization(Platform::Http::PipelineBuilder& app,
                                                           const Platform::Http::AuthenticationServices& services,
                                                           bool authenticationEnabled);

  /// Makes every endpoint of `group` require the policy "AnyAuth" when `requireAuthorization` holds (the
  /// flag `RegisterAuthenticationPluggin` returned).
  static Platform::Http::RouteGroup& RequireAuthorization(Platform::Http::RouteGroup& group, bool requireAuthorization);
};

}  // namespace Brastoke::Api::Extensions

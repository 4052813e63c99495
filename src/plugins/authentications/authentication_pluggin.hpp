#pragma once

#include <string_view>

#include "platform/config/configuration.hpp"

namespace Brastoke::Pluggins::Authentications {

/// The policy that the API route groups require when an authentication plug-in is enabled.
inline constexpr std::string_view kAnyAuthPolicy = "AnyAuth";

/// Base of the authentication plug-ins: the configuration they read their settings from. It must
/// outlive the plug-in and every handler the plug-in registers.
class AuthenticationPluggin {
 public:
  explicit AuthenticationPluggin(const Platform::Config::Configuration& configuration)
      : configuration_(configuration) {}
  virtual ~AuthenticationPluggin() = default;

  /// Every configuration has an "Authentication" section to look into (empty or not).
  bool HaveAuthenticationPluggin() const noexcept { return true; }

 protected:
  const Platform::Config::Configuration& Configuration() const noexcept { return configuration_; }

 private:
  const Platform::Config::Configuration& configuration_;
};

/// Base of a plug-in's settings.
struct ISettings {
  virtual ~ISettings() = default;
};

}  // namespace Brastoke::Pluggins::Authentications

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/authentication.hpp"
#include "plugins/authentications/authentication_pluggin.hpp"

namespace Brastoke::Pluggins::Authentications::BasicAuthentication {

inline constexpr std::string_view kBasicAuthenticationScheme = "BasicAuthentication";
inline constexpr std::string_view kBasicSection = "Authentication:Basic";

/// The one user of Basic authentication, from "Username" and "Password" of "Authentication:Basic"; a
/// key that is missing stays absent and matches nothing.
struct BasicSettings : ISettings {
  std::optional<std::string> Username;
  std::optional<std::string> Password;
};

/// The Basic scheme's name and the settings as the configuration holds them at construction.
class BasicAuthentication {
 public:
  explicit BasicAuthentication(const Platform::Config::Configuration& configuration);

  const std::string& Name() const noexcept { return name_; }
  const BasicSettings& Settings() const noexcept { return settings_; }

 private:
  std::string name_ = "Basic";
  BasicSettings settings_;
};

/// Basic authentication against the configured user; enabled when the section "Authentication:Basic"
/// exists (a value or any key below it).
class BasicAuthenticationPluggin : public AuthenticationPluggin {
 public:
  using AuthenticationPluggin::AuthenticationPluggin;

  bool Enabled() const;
  /// The scheme "BasicAuthentication" and the policy "AnyAuth" that requires a user it authenticated.
  void RegisterPluggin(Platform::Http::AuthenticationServices& services) const;
};

}  // namespace Brastoke::Pluggins::Authentications::BasicAuthentication

#pragma once

#include <string>

#include "platform/config/configuration.hpp"

namespace Brastoke::Api::Apis {

/// The deployment texts of the API document, from the "Deployment" section (defaults in the .cpp and
/// the README): the organisation's contact, logo, developer guide, the example server address, the
/// licence text's address and the rights-notice property of a schema definition.
struct DocumentationSettings {
  std::string ContactEmail;
  std::string ContactUrl;
  std::string LogoUrl;
  std::string DeveloperGuideUrl;
  std::string ServerUrl;
  std::string LicenseUrl;
  std::string RightsNoticeProperty;
  std::string RightsNoticeDescription;
  std::string RightsNoticeExample;

  /// The defaults, each replaced by its setting where the configuration has one.
  static DocumentationSettings FromConfiguration(const Platform::Config::Configuration& configuration);
};

}  // namespace Brastoke::Api::Apis

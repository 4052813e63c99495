#include "host/apis/documentation_settings.hpp"

#include <string_view>

namespace Brastoke::Api::Apis {

namespace {

std::string Setting(const Platform::Config::Configuration& configuration, std::string_view key,
                    std::string_view fallback) {
  return configuration.Get(key).value_or(std::string(fallback));
}

}  // namespace

DocumentationSettings DocumentationSettings::FromConfiguration(
    const Platform::Config::Configuration& configuration) {
  return {
      .ContactEmail = Setting(configuration, "Deployment:ContactEmail", "contact@brastoke.cloud"),
      .ContactUrl = Setting(configuration, "Deployment:CompanyUrl", "https://brastoke.cloud"),
      .LogoUrl = Setting(configuration, "Deployment:LogoUrl", "https://brastoke.cloud/logo.png"),
      .DeveloperGuideUrl = Setting(configuration, "Deployment:DeveloperGuideUrl",
                                   "https://brastoke.cloud/docs/developer-guide"),
      .ServerUrl = Setting(configuration, "Deployment:ServerUrl", "https://api.example.com"),
      .LicenseUrl =
          Setting(configuration, "Deployment:LicenseUrl", "https://www.apache.org/licenses/LICENSE-2.0"),
      .RightsNoticeProperty = Setting(configuration, "Deployment:RightsNotice:PropertyName", "copyright"),
      .RightsNoticeDescription = Setting(configuration, "Deployment:RightsNotice:Description",
                                         "Copyright notice of the schema definition."),
      .RightsNoticeExample = Setting(configuration, "Deployment:RightsNotice:Example",
                                     "Copyright \xC2\xA9 2026 Brastoke. All rights reserved."),
  };
}

}  // namespace Brastoke::Api::Apis

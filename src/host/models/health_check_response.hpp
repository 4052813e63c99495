#pragma once

#include <string>
#include <vector>

#include "platform/uuid/uuid.hpp"

namespace Brastoke::Api::Models {

/// One check of the health report.
struct ReportCheck {
  std::string name;
  std::string status;
  std::string description;
  std::string duration;
  bool operator==(const ReportCheck&) const = default;
};

/// The body of "/health": the service, the overall status and one entry per check.
struct HealthCheckResponse {
  Platform::Uuid applicationId;
  std::string applicationName;
  std::string companyName;
  std::string companyUrl;
  std::string version;
  std::string status;
  std::string totalDuration;
  std::vector<ReportCheck> reports;
  std::string timestamp;
  bool operator==(const HealthCheckResponse&) const = default;
};

}  // namespace Brastoke::Api::Models

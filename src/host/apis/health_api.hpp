#pragma once

#include <string>

#include "host/models/health_check_response.hpp"
#include "platform/config/configuration.hpp"
#include "platform/health/health_check_service.hpp"
#include "platform/http/pipeline.hpp"

namespace Brastoke::Api::Apis {

/// The organisation named in the health report: "Deployment:CompanyName" and "Deployment:CompanyUrl".
struct Company {
  std::string Name;
  std::string Url;

  static Company FromConfiguration(const Platform::Config::Configuration& configuration);
};

class HealthApi {
 public:
  /// The "/health" branch, taken before routing for any method when the path starts with the segment
  /// "/health" (letter case ignored): "/health" and "/health/" run every check and answer the report
  /// (200 when healthy or degraded, 503 when unhealthy); other paths of the branch are 404. `checks`
  /// must outlive the pipeline.
  static Platform::Http::PipelineBuilder& HealthApiV1(Platform::Http::PipelineBuilder& app,
                                                      const Platform::Health::HealthCheckService& checks,
                                                      Company company);

  /// The report's JSON text: members in declaration order, compact.
  static std::string Write(const Models::HealthCheckResponse& response);
};

}  // namespace Brastoke::Api::Apis

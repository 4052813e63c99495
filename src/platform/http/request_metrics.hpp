#pragma once

#include <chrono>
#include <string_view>

#include "platform/metrics/metric_registry.hpp"

namespace Platform::Http {

/// http_server_request_duration_seconds, the OpenTelemetry HTTP server duration in Prometheus form, by
/// http_request_method, http_response_status_code and http_route (left out when no route matched).
class RequestMetrics {
 public:
  explicit RequestMetrics(Metrics::MetricRegistry& registry);
  /// Thread-safe. Methods other than the standard ones are recorded as "_OTHER".
  void Record(std::string_view method, unsigned statusCode, std::string_view route,
              std::chrono::steady_clock::duration elapsed);

 private:
  Metrics::Family<Metrics::Histogram>& durations_;
};

}  // namespace Platform::Http

/*
 * Registers one duration histogram with three labels and records request times into it, in
 * seconds.
 */
#include "platform/http/request_metrics.hpp"

#include <fmt/format.h>

#include <array>

namespace Platform::Http {
namespace {

// Maps a method to a fixed set of label values, so arbitrary method text cannot create ever more
// time series. The comparison is case-sensitive: "get" becomes "_OTHER".
std::string_view KnownMethod(std::string_view method) {
  static constexpr std::array<std::string_view, 9> kMethods = {"CONNECT", "DELETE", "GET",  "HEAD", "OPTIONS",
                                                                "PATCH",   "POST",   "PUT", "TRACE"};
  for (const auto known : kMethods) {
    if (known == method) return known;
  }
  return "_OTHER";
}

}  // namespace

RequestMetrics::RequestMetrics(Metrics::MetricRegistry& registry)
    : durations_(registry.AddHistogram("http_server_request_duration_seconds", "Duration of HTTP server requests.",
                                       {"http_request_method", "http_response_status_code", "http_route"})) {}

void RequestMetrics::Record(std::string_view method, unsigned statusCode, std::string_view route,
                            std::chrono::steady_clock::duration elapsed) {
  const fmt::format_int status(statusCode);
  // The order must follow the label names given at registration. The status text is a view into
  // `status`, which must outlive the call below.
  const std::string_view values[] = {KnownMethod(method), std::string_view(status.data(), status.size()), route};
  durations_.WithLabels(values).Observe(std::chrono::duration<double>(elapsed).count());
}

}  // namespace Platform::Http

#pragma once

#include <string_view>

#include "platform/http/router.hpp"
#include "platform/metrics/metric_registry.hpp"

namespace Platform::Http {

/// Maps GET `pattern` to the registry's metrics in the Prometheus text format. The registry must outlive
/// the router.
EndpointBuilder MapMetrics(Router& router, const Metrics::MetricRegistry& registry,
                           std::string_view pattern = "/metrics");

}  // namespace Platform::Http

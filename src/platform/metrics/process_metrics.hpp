#pragma once

#include "platform/metrics/metric_registry.hpp"

namespace Platform::Metrics {

/// Registers the process' own figures, read from /proc at scrape time: process_cpu_seconds_total,
/// process_resident_memory_bytes, process_virtual_memory_bytes, process_threads, process_open_fds and
/// process_start_time_seconds.
void AddProcessMetrics(MetricRegistry& registry);

}  // namespace Platform::Metrics

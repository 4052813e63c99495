#pragma once

#include <string>

#include "platform/metrics/metric_registry.hpp"
#include "platform/pg/data_source.hpp"

namespace Platform::Pg {

/// The database meter: for each added pool (label "pool_name", its connection string with the
/// password masked) the connections by state ("idle", "used"), the maximum, the acquisitions
/// waiting, and a histogram of command durations in seconds.
class PoolMeter {
 public:
  explicit PoolMeter(Metrics::MetricRegistry& registry);
  /// `dataSource` must outlive the registry's scrapes.
  void Add(DataSource& dataSource);

 private:
  Metrics::Family<Metrics::Gauge>& usage_;
  Metrics::Family<Metrics::Gauge>& maximum_;
  Metrics::Family<Metrics::Gauge>& pending_;
  Metrics::Family<Metrics::Histogram>& durations_;
};

}  // namespace Platform::Pg

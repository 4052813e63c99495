#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/metrics/metric_registry.hpp"
#include "platform/pg/data_source.hpp"

namespace Platform::Pg {

/// The database meter: for each added pool (label "pool_name", its connection string with the
/// password masked) the connections by state ("idle", "used"), the maximum, the acquisitions
/// waiting, and a histogram of command durations in seconds. Pools of one connection string (the replica
/// context falling back to the main database) are one series, their figures summed. Thread-safe.
class PoolMeter {
 public:
  explicit PoolMeter(Metrics::MetricRegistry& registry);
  /// `dataSource` must outlive the registry's scrapes.
  void Add(DataSource& dataSource);

 private:
  using Pools = std::vector<DataSource*>;
  PoolStatistics Sum(const Pools& pools) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Pools>, std::less<>> pools_;
  Metrics::Family<Metrics::Gauge>& usage_;
  Metrics::Family<Metrics::Gauge>& maximum_;
  Metrics::Family<Metrics::Gauge>& pending_;
  Metrics::Family<Metrics::Histogram>& durations_;
};

}  // namespace Platform::Pg

/*
 * Publishes the state of connection pools as metrics. Add groups data sources by their rendered
 * connection string; the gauges are pulled, as their callbacks compute a fresh total through Sum,
 * while command durations are pushed into a histogram by an observer set on the data source. One
 * mutex guards the map and the lists in it, since a scrape may read a list while Add extends it.
 */
#include "platform/pg/pool_meter.hpp"

namespace Platform::Pg {

PoolMeter::PoolMeter(Metrics::MetricRegistry& registry)
    : usage_(registry.AddGauge("db_client_connections_usage",
                               "The number of connections that are currently in the state described by the state label.",
                               {"pool_name", "state"})),
      maximum_(registry.AddGauge("db_client_connections_max", "The maximum number of open connections allowed.",
                                 {"pool_name"})),
      pending_(registry.AddGauge("db_client_connections_pending_requests",
                                 "The number of pending requests for an open connection, cumulative for the entire pool.",
                                 {"pool_name"})),
      durations_(registry.AddHistogram("db_client_commands_duration_seconds", "The duration of database commands.",
                                       {"pool_name"})) {}

void PoolMeter::Add(DataSource& dataSource) {
  std::string pool = dataSource.Settings().Render(true);
  const Pools* pools = nullptr;
  {
    std::lock_guard lock(mutex_);
    // A second data source with the same string finds the entry present and only joins its list;
    // `pools` then stays null, so the callbacks are registered once per name.
    auto [named, isNew] = pools_.try_emplace(pool);
    if (isNew) {
      // The callbacks keep this raw pointer, so the list must stay at its address and must not be
      // removed while they can run.
      named->second = std::make_unique<Pools>();
      pools = named->second.get();
    }
    named->second->push_back(&dataSource);
  }
  // Registered outside the lock: a scrape holds the registry's lock while it calls them.
  if (pools != nullptr) {
    usage_.AddCallback({pool, "idle"}, [this, pools] { return Sum(*pools).Idle; });
    usage_.AddCallback({pool, "used"}, [this, pools] { return Sum(*pools).Used; });
    maximum_.AddCallback({pool}, [this, pools] { return Sum(*pools).Maximum; });
    pending_.AddCallback({pool}, [this, pools] { return Sum(*pools).Pending; });
  }
  auto& histogram = durations_.WithLabels({pool});
  // The observer holds a reference, so the histogram must outlive the commands that report to it.
  dataSource.ObserveCommandDurations([&histogram](double seconds) { histogram.Observe(seconds); });
}

// Two pools with maxima of 10 and 20 report 30. The pools' own locks are taken inside mutex_, so
// code holding a pool's lock must not call in here.
PoolStatistics PoolMeter::Sum(const Pools& pools) const {
  std::lock_guard lock(mutex_);
  PoolStatistics sum;
  for (const DataSource* pool : pools) {
    const auto statistics = pool->Statistics();
    sum.Idle += statistics.Idle;
    sum.Used += statistics.Used;
    sum.Maximum += statistics.Maximum;
    sum.Pending += statistics.Pending;
  }
  return sum;
}

}  // namespace Platform::Pg

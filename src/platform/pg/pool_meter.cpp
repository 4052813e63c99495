/*
 * Registers the metric families once in the constructor, then ties each added data source to them
 * under its own pool label. Connection figures are pulled, through callbacks that read the pool's
 * statistics when called, while command durations are pushed into a histogram as the data source
 * reports them.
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
  // Rendered once and used as the label of all the series below, so they can be joined on it.
  std::string pool = dataSource.Settings().Render(true);
  usage_.AddCallback({pool, "idle"}, [&dataSource] { return dataSource.Statistics().Idle; });
  usage_.AddCallback({pool, "used"}, [&dataSource] { return dataSource.Statistics().Used; });
  maximum_.AddCallback({pool}, [&dataSource] { return dataSource.Statistics().Maximum; });
  pending_.AddCallback({pool}, [&dataSource] { return dataSource.Statistics().Pending; });
  // The lambda keeps a reference to this histogram, so the label lookup happens once here and not
  // for each command.
  auto& histogram = durations_.WithLabels({pool});
  dataSource.ObserveCommandDurations([&histogram](double seconds) { histogram.Observe(seconds); });
}

}  // namespace Platform::Pg

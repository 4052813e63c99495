/*
 * Drives one data source with a pool of at most seven connections and reads its figures back as
 * metric text. The meter is given the source once; after that the checks look only at what the
 * registry writes, first while a connection is leased and then after its release.
 */
#include "platform/pg/pool_meter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

using testing::HasSubstr;

TEST(PoolMeter, PublishesConnectionsByStateMaximumPendingAndCommandDurations) {
  Tests::TestDatabase database("pg_meter");
  boost::asio::io_context io;
  Platform::Metrics::MetricRegistry registry;
  Platform::Pg::PoolMeter meter(registry);
  Platform::Pg::DataSource source(io.get_executor(), database.ConnectionString() + ";Maximum Pool Size=7");
  meter.Add(source);
  // The rendered settings serve as the pool's label, so the password in them has to be masked
  // before they reach the metric text.
  auto pool = "pool_name=\"" + source.Settings().Render(true) + "\"";
  EXPECT_THAT(pool, HasSubstr("Password=****"));

  Tests::RunAsync(io, [&]() -> boost::asio::awaitable<void> {
    auto lease = co_await source.OpenConnectionAsync();
    // The lease lives until the coroutine ends, so one connection counts as used here and as idle
    // in the later text.
    EXPECT_THAT(registry.WriteText(), HasSubstr("db_client_connections_usage{" + pool + ",state=\"used\"} 1"));
  }());
  source.RecordCommandDuration(std::chrono::milliseconds(3));
  auto text = registry.WriteText();
  EXPECT_THAT(text, HasSubstr("db_client_connections_usage{" + pool + ",state=\"idle\"} 1"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_usage{" + pool + ",state=\"used\"} 0"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_max{" + pool + "} 7"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_pending_requests{" + pool + "} 0"));
  EXPECT_THAT(text, HasSubstr("db_client_commands_duration_seconds_count{" + pool + "} 1"));
}

}  // namespace

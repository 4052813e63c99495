/*
 * Registers pools with a meter and checks the metrics text its registry writes. Each pool's series
 * are labelled with its connection string, password masked, and cover connections by state, the
 * maximum, pending requests and command durations. The text is written once while leases are held
 * and again after their return, so the same connections must move from used to idle.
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
  Platform::Pg::DataSource source(database.ConnectionString() + ";Maximum Pool Size=7");
  meter.Add(source);
  // The label is built from the pool's own settings, so it matches whatever the test database
  // uses. The check below makes sure the mask, not the password, is what the expected label
  // contains.
  auto pool = "pool_name=\"" + source.Settings().Render(true) + "\"";
  EXPECT_THAT(pool, HasSubstr("Password=****"));

  Tests::RunAsync(io, [&]() -> boost::asio::awaitable<void> {
    auto lease = co_await source.OpenConnectionAsync();
    EXPECT_THAT(registry.WriteText(), HasSubstr("db_client_connections_usage{" + pool + ",state=\"used\"} 1"));
  }());
  // Recorded by hand, as no command is run in this test. The count of exactly 1 also shows that
  // opening a connection adds no duration.
  source.RecordCommandDuration(std::chrono::milliseconds(3));
  auto text = registry.WriteText();
  EXPECT_THAT(text, HasSubstr("db_client_connections_usage{" + pool + ",state=\"idle\"} 1"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_usage{" + pool + ",state=\"used\"} 0"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_max{" + pool + "} 7"));
  EXPECT_THAT(text, HasSubstr("db_client_connections_pending_requests{" + pool + "} 0"));
  EXPECT_THAT(text, HasSubstr("db_client_commands_duration_seconds_count{" + pool + "} 1"));
}

TEST(PoolMeter, PoolsOfOneConnectionStringAreOneSeriesWithTheirFiguresSummed) {
  Tests::TestDatabase database("pg_meter_twin");
  boost::asio::io_context io;
  Platform::Metrics::MetricRegistry registry;
  Platform::Pg::PoolMeter meter(registry);
  const auto connectionString = database.ConnectionString() + ";Maximum Pool Size=7";
  Platform::Pg::DataSource master(connectionString);
  // An equal connection string still makes a separate pool with connections of its own, so one
  // lease from each gives 2 used.
  Platform::Pg::DataSource replica(connectionString);
  meter.Add(master);
  meter.Add(replica);
  const auto pool = "pool_name=\"" + master.Settings().Render(true) + "\"";

  Tests::RunAsync(io, [&]() -> boost::asio::awaitable<void> {
    auto fromMaster = co_await master.OpenConnectionAsync();
    auto fromReplica = co_await replica.OpenConnectionAsync();
    EXPECT_THAT(registry.WriteText(), HasSubstr("db_client_connections_usage{" + pool + ",state=\"used\"} 2"));
  }());
  master.RecordCommandDuration(std::chrono::milliseconds(3));
  replica.RecordCommandDuration(std::chrono::milliseconds(3));
  const auto text = registry.WriteText();
  EXPECT_THAT(text, HasSubstr("db_client_connections_usage{" + pool + ",state=\"idle\"} 2"));
  // The limits add up as well: 7 + 7 = 14.
  EXPECT_THAT(text, HasSubstr("db_client_connections_max{" + pool + "} 14"));
  EXPECT_THAT(text, HasSubstr("db_client_commands_duration_seconds_count{" + pool + "} 2"));
}

}  // namespace

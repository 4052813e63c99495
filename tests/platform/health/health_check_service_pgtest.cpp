/*
 * Runs the health check service against a real database, a closed port, a malformed connection
 * string and a listener that never answers, then checks the statuses, descriptions and durations
 * it reports. The database is created once for the whole fixture, while each test gets its own
 * io_context. Run drives the service's coroutine to its end on that context, so the checks share
 * it with whatever else a test has spawned there.
 */
#include "platform/health/health_check_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/errors/exceptions.hpp"
#include "support/run_async.hpp"
#include "support/silent_listener.hpp"
#include "support/test_database.hpp"

namespace {

using namespace Platform::Health;
using namespace std::chrono_literals;

// Limit given to each registration in these tests; the bounds on elapsed time are derived from it.
constexpr auto kTimeout = std::chrono::seconds(5);

class HealthChecks : public testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = std::make_unique<Tests::TestDatabase>("health"); }
  // Releases the database when the suite ends, instead of leaving it to the destruction of static
  // objects.
  static void TearDownTestSuite() { database_.reset(); }

  static std::string Reachable() { return database_->ConnectionString(); }

  HealthReport Run(const HealthCheckService& service) { return Tests::RunAsync(io_, service.CheckHealthAsync()); }

  static inline std::unique_ptr<Tests::TestDatabase> database_;
  boost::asio::io_context io_;
};

// The third value is the status to report when the check fails, not a starting status: a check
// that succeeds still reports Healthy.
HealthCheckRegistration Postgres(std::string name, const std::string& connectionString) {
  return {std::move(name), PostgresHealthCheck(connectionString, "SELECT 1;"), HealthStatus::Unhealthy, kTimeout};
}

TEST_F(HealthChecks, AReachableDatabaseIsHealthyAndAnUnreachableOneUnhealthyWithoutFailingTheReport) {
  HealthCheckService service;
  service.Add(Postgres("PostgresqlMain", Reachable()));
  service.Add(Postgres("PostgresqlReplica", "Host=127.0.0.1;Port=1;Database=postgres;Username=postgres"));
  // The unknown key does not stop the registration. It shows up as an unhealthy entry when the
  // check runs, and the other entries are still reported.
  service.Add(Postgres("Malformed", "Host=127.0.0.1;NoSuchKey=1"));
  const auto report = Run(service);
  ASSERT_EQ(report.Entries.size(), 3u);
  EXPECT_EQ(report.Entries[0].Name, "PostgresqlMain");
  EXPECT_EQ(report.Entries[0].Status, HealthStatus::Healthy);
  EXPECT_EQ(report.Entries[1].Name, "PostgresqlReplica");
  EXPECT_EQ(report.Entries[1].Status, HealthStatus::Unhealthy);
  // A failed connection leaves the description empty, unlike a time-out, which sets a fixed text.
  EXPECT_EQ(report.Entries[1].Description, std::nullopt);
  EXPECT_EQ(report.Entries[2].Status, HealthStatus::Unhealthy);
  EXPECT_EQ(report.Status, HealthStatus::Unhealthy);

  HealthCheckService healthy;
  healthy.Add(Postgres("PostgresqlMain", Reachable()));
  EXPECT_EQ(Run(healthy).Status, HealthStatus::Healthy);
}

TEST_F(HealthChecks, AServerThatNeverAnswersTimesOutWhileTheOtherChecksRunAtTheSameTime) {
  Tests::SilentListener silent;
  HealthCheckService service;
  // The 60 seconds in the connection string exceed the registration's 5, so it is the
  // registration's limit that ends the check.
  service.Add(Postgres("Silent", "Host=127.0.0.1;Port=" + std::to_string(silent.Port()) + ";Timeout=60"));
  service.Add(Postgres("AlsoSilent", "Host=127.0.0.1;Port=" + std::to_string(silent.Port()) + ";Timeout=60"));
  service.Add(Postgres("PostgresqlMain", Reachable()));
  const auto start = std::chrono::steady_clock::now();
  const auto report = Run(service);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Accepted range is 4.9 to 7 seconds; two time-outs in sequence would take about 10.
  EXPECT_GE(elapsed, kTimeout - 100ms);
  EXPECT_LT(elapsed, kTimeout + 2s);  // both time-outs at once, not one after the other
  ASSERT_EQ(report.Entries.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(report.Entries[i].Status, HealthStatus::Unhealthy);
    EXPECT_EQ(report.Entries[i].Description, "A timeout occurred while running check.");
    EXPECT_GE(report.Entries[i].Duration, kTimeout - 100ms);
  }
  EXPECT_EQ(report.Entries[2].Status, HealthStatus::Healthy);
  // An entry's duration is its own, so the quick check is not charged for waiting on the silent
  // ones.
  EXPECT_LT(report.Entries[2].Duration, kTimeout);
}

TEST_F(HealthChecks, ChecksDoNotHoldTheThreadTheyRunOn) {
  Tests::SilentListener silent;
  HealthCheckService service;
  service.Add(Postgres("Silent", "Host=127.0.0.1;Port=" + std::to_string(silent.Port())));
  bool tickedDuringTheCheck = false;
  // The lambda is a named local because its coroutine reaches the captures through the closure,
  // which must still exist when the timer resumes it.
  const auto ticker = [&]() -> boost::asio::awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, 200ms);
    co_await timer.async_wait(boost::asio::use_awaitable);
    tickedDuringTheCheck = true;
  };
  // Spawned first, but it advances only while Run drives the context. The timer can fire during
  // the check only if the check suspends and gives the thread back.
  boost::asio::co_spawn(io_, ticker(), boost::asio::detached);
  const auto report = Run(service);
  EXPECT_TRUE(tickedDuringTheCheck);
  EXPECT_EQ(report.Status, HealthStatus::Unhealthy);
}

TEST(HealthCheckRegistrations, NeedAConnectionString) {
  // A missing and an empty connection string are told apart, and both are refused when the check
  // is created, before a service is involved.
  EXPECT_THROW(PostgresHealthCheck(std::nullopt, "SELECT 1;"), Platform::ArgumentNullException);
  EXPECT_THROW(PostgresHealthCheck(std::string(), "SELECT 1;"), Platform::ArgumentException);
}

TEST(HealthReports, AreAsHealthyAsTheirWorstEntryAndEmptyIsHealthy) {
  boost::asio::io_context io;
  HealthCheckService service;
  EXPECT_EQ(Tests::RunAsync(io, service.CheckHealthAsync()).Status, HealthStatus::Healthy);
  const auto fixed = [](HealthStatus status) {
    // The status is captured by value because the returned check runs after the outer call has
    // ended.
    return [status]() -> boost::asio::awaitable<HealthCheckResult> { co_return HealthCheckResult{status, "why"}; };
  };
  service.Add({"a", fixed(HealthStatus::Healthy), HealthStatus::Unhealthy, kTimeout});
  service.Add({"b", fixed(HealthStatus::Degraded), HealthStatus::Unhealthy, kTimeout});
  const auto report = Tests::RunAsync(io, service.CheckHealthAsync());
  // The worse of Healthy and Degraded wins. The Unhealthy in the registrations plays no part, as
  // neither check failed.
  EXPECT_EQ(report.Status, HealthStatus::Degraded);
  EXPECT_EQ(report.Entries[1].Description, "why");
}

}  // namespace

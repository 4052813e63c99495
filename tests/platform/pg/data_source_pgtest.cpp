/*
 * Leases pooled connections against a real PostgreSQL database and checks reuse, waiting, expiry
 * and discarding. A test tells one physical connection from another by its server process id, and
 * checks the pool's counts through Statistics. The tests share one database, while each builds its
 * own pool and fixture, so no idle connection carries over. A lease goes back when its variable
 * leaves scope or Release is called, so the scopes and coroutine ends below decide what the pool
 * holds at each check.
 */
#include "platform/pg/data_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <thread>

#include "platform/pg/postgres_exception.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Platform::Pg::DataSource;
using Platform::Pg::PooledConnection;
using Platform::Pg::Statement;

class DataSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = new Tests::TestDatabase("pg_pool"); }
  static void TearDownTestSuite() { delete database_; }

  // The extra text is appended as is, so it has to begin with the semicolon that separates it from
  // the database's own settings.
  DataSource Source(const std::string& extra) {
    return DataSource(database_->ConnectionString() + extra);
  }

  // The process id stays the same for the life of a server session, so equal ids from two leases
  // mean one reused connection. The connection is taken by reference and must outlive the awaited
  // call.
  static awaitable<std::string> BackendPidAsync(PooledConnection& connection) {
    std::vector<Statement> statements{{"SELECT pg_backend_pid()", {}, {}}};
    auto results = co_await connection->ExecuteAsync(statements);
    co_return std::string(results[0].Text(0, 0));
  }

  static Tests::TestDatabase* database_;
  asio::io_context io_;
};

Tests::TestDatabase* DataSourceTest::database_ = nullptr;

TEST_F(DataSourceTest, AnExhaustedPoolFailsAfterTheTimeoutWithAClearErrorThenRecovers) {
  auto source = Source(";Maximum Pool Size=1;Timeout=1");
  Tests::RunAsync(io_, [&]() -> awaitable<void> {
    auto held = co_await source.OpenConnectionAsync();
    auto pid = co_await BackendPidAsync(held);
    try {
      // The only slot is still held here, so this call has to wait out the full second before it
      // throws.
      co_await source.OpenConnectionAsync();
      ADD_FAILURE() << "a second connection beyond the maximum was handed out";
    } catch (const Platform::TimeoutException& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr("all of 'Maximum Pool Size' (1) are in use"));
    }
    // The failed call must leave no trace: the one used connection is the held one, and the waiter
    // is no longer counted.
    EXPECT_EQ(source.Statistics().Used, 1);
    EXPECT_EQ(source.Statistics().Pending, 0);
    held.Release();
    auto again = co_await source.OpenConnectionAsync();
    EXPECT_EQ(co_await BackendPidAsync(again), pid);
  }());
}

// Each I/O thread runs a context of its own: a leased connection must answer on the leaser's context, and
// the pool gives a context back a connection already there before moving another one over.
TEST_F(DataSourceTest, ALeaseServesOnTheLeasersContextAndPrefersAConnectionAlreadyThere) {
  // Declared before the pool so that it is destroyed after it: connections served on this context
  // must not outlive it.
  asio::io_context other;
  auto source = Source(";Maximum Pool Size=2");
  const auto leaseAsync = [&]() -> awaitable<std::string> {
    auto lease = co_await source.OpenConnectionAsync();
    EXPECT_TRUE(lease->RunsOn(co_await asio::this_coro::executor));
    co_return co_await BackendPidAsync(lease);
  };
  // Both leases are alive at once, which forces two separate connections to be opened, and both
  // become idle on the first context when the coroutine ends.
  Tests::RunAsync(io_, [&]() -> awaitable<void> {
    auto first = co_await source.OpenConnectionAsync();
    auto second = co_await source.OpenConnectionAsync();
  }());
  // No connection is on the other context yet, so one of the two moves there. The next lease on
  // the first context must then get the one that stayed, and a further lease on the other context
  // the one that moved.
  const auto moved = Tests::RunAsync(other, leaseAsync());
  EXPECT_NE(Tests::RunAsync(io_, leaseAsync()), moved);
  EXPECT_EQ(Tests::RunAsync(other, leaseAsync()), moved);
  EXPECT_EQ(source.Statistics().Idle, 2);
}

TEST_F(DataSourceTest, AWaiterReceivesTheConnectionReturnedByAnother) {
  auto source = Source(";Maximum Pool Size=1;Timeout=5");
  std::string firstPid;
  std::string secondPid;
  // The lambda is passed uncalled so that co_spawn keeps it alive with the coroutine. Calling it
  // here would destroy the closure at the end of the statement, before the coroutine has run.
  asio::co_spawn(io_, [&]() -> awaitable<void> {
      auto held = co_await source.OpenConnectionAsync();
      firstPid = co_await BackendPidAsync(held);
      // Holding the connection for 200 ms, well under the 5 second timeout, lets the second
      // coroutine reach the pool and queue. The timer is awaited, not slept, because both
      // coroutines share one thread.
      asio::steady_timer pause(io_, std::chrono::milliseconds(200));
      co_await pause.async_wait(asio::use_awaitable);
      EXPECT_EQ(source.Statistics().Pending, 1);
    }, asio::detached);
  asio::co_spawn(io_, [&]() -> awaitable<void> {
      auto next = co_await source.OpenConnectionAsync();
      secondPid = co_await BackendPidAsync(next);
    }, asio::detached);
  io_.run();
  // The detached token drops exceptions, so without this check two failed coroutines would leave
  // two empty ids that compare equal.
  EXPECT_FALSE(firstPid.empty());
  EXPECT_EQ(secondPid, firstPid);
  auto statistics = source.Statistics();
  EXPECT_EQ(statistics.Idle, 1);
  EXPECT_EQ(statistics.Used, 0);
}

// Each thread keeps its idle connections apart: a connection returned on one thread must still reach a
// lease waiting on another, and none may be lost between the threads' lists.
TEST_F(DataSourceTest, LeasesFromManyThreadsOverFewerConnectionsAllComplete) {
  // 32 callers compete for 3 connections, so most leases have to wait for a return, often from
  // another thread.
  constexpr int kThreads = 8;
  constexpr int kCallersPerThread = 4;
  constexpr int kLeases = 40;
  // An io_context can be neither copied nor moved, so the deque constructs them in place. They are
  // declared before the pool and so outlive its connections.
  std::deque<asio::io_context> contexts(kThreads);
  auto source = Source(";Maximum Pool Size=3;Timeout=10");
  std::atomic<int> done{0};
  // Counts callers that ended with an exception. Such a caller also skips its remaining leases, so
  // the total in done would fall short of 8 * 4 * 40 = 1280.
  std::atomic<int> failures{0};
  for (auto& context : contexts) {
    for (int caller = 0; caller < kCallersPerThread; ++caller) {
      asio::co_spawn(context, [&]() -> awaitable<void> {
          for (int lease = 0; lease < kLeases; ++lease) {
            auto connection = co_await source.OpenConnectionAsync();
            EXPECT_TRUE(connection->RunsOn(co_await asio::this_coro::executor));
            co_await BackendPidAsync(connection);
            ++done;
          }
        }, [&](std::exception_ptr error) { if (error) ++failures; });
    }
  }
  std::vector<std::thread> threads;
  // The threads start only after every coroutine is spawned, since run returns at once on a
  // context without work.
  for (auto& context : contexts) threads.emplace_back([&context] { context.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(done.load(), kThreads * kCallersPerThread * kLeases);
  auto statistics = source.Statistics();
  EXPECT_EQ(statistics.Used, 0);
  EXPECT_EQ(statistics.Pending, 0);
  EXPECT_EQ(statistics.Idle, 3);
}

// Idle connections beyond Minimum Pool Size close after Connection Idle Lifetime, also those another
// thread returned.
TEST_F(DataSourceTest, IdleConnectionsBeyondTheMinimumCloseAfterTheirLifetime) {
  asio::io_context other;
  auto source = Source(";Maximum Pool Size=3;Minimum Pool Size=1;Connection Idle Lifetime=1");
  // Three leases held together open three connections, which all turn idle on the other context at
  // the end.
  Tests::RunAsync(other, [&]() -> awaitable<void> {
    auto first = co_await source.OpenConnectionAsync();
    auto second = co_await source.OpenConnectionAsync();
    auto third = co_await source.OpenConnectionAsync();
  }());
  EXPECT_EQ(source.Statistics().Idle, 3);
  // Just past the lifetime of 1 second, so all three connections have expired by the next lease.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Tests::RunAsync(io_, [&]() -> awaitable<void> {
    auto lease = co_await source.OpenConnectionAsync();
    // Of the three idle connections, two are closed and the remaining one is this lease, which
    // leaves none idle. Its return brings the count back to the minimum of 1.
    EXPECT_EQ(source.Statistics().Idle, 0);
  }());
  EXPECT_EQ(source.Statistics().Idle, 1);
}

TEST_F(DataSourceTest, BrokenConnectionsAndOpenTransactionsNeverGoBackToThePool) {
  auto source = Source(";Maximum Pool Size=2");
  Tests::RunAsync(io_, [&]() -> awaitable<void> {
    std::string killedPid;
    {
      auto lease = co_await source.OpenConnectionAsync();
      killedPid = co_await BackendPidAsync(lease);
      // The session is ended from outside the pool, so the lease learns of it only when its next
      // command fails.
      Tests::QueryScalar(database_->LibpqConnectionString(), "SELECT pg_terminate_backend(" + killedPid + ")");
      EXPECT_THROW(co_await BackendPidAsync(lease), Platform::Pg::ConnectionException);
    }
    EXPECT_EQ(source.Statistics().Idle, 0);
    std::string abandonedPid;
    {
      auto lease = co_await source.OpenConnectionAsync();
      abandonedPid = co_await BackendPidAsync(lease);
      EXPECT_NE(abandonedPid, killedPid);
      // The transaction is deliberately left open at the end of the block. Reusing that connection
      // would put the next leaser inside someone else's transaction.
      co_await lease->BeginAsync(Platform::Pg::IsolationLevel::ReadCommitted, false);
    }
    EXPECT_EQ(source.Statistics().Idle, 0);
    auto fresh = co_await source.OpenConnectionAsync();
    auto freshPid = co_await BackendPidAsync(fresh);
    EXPECT_NE(freshPid, killedPid);
    EXPECT_NE(freshPid, abandonedPid);
  }());
}

TEST_F(DataSourceTest, AFailedConnectReleasesItsSlot) {
  DataSource source(std::string("Host=127.0.0.1;Port=1;Maximum Pool Size=1;Timeout=2"));
  // The second attempt is the real check: had the first kept the single slot, this one would wait
  // and end in the pool's TimeoutException instead of a connection error.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(Tests::RunAsync(io_, source.OpenConnectionAsync()), Platform::Pg::ConnectionException);
  }
  EXPECT_EQ(source.Statistics().Used, 0);
}

}  // namespace

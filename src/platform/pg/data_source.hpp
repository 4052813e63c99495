#pragma once

#include <array>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/pg/connection.hpp"
#include "platform/pg/connection_string.hpp"

namespace Platform::Pg {

struct DataSourceOptions {
  /// Send a transaction's statements in pipeline mode: BEGIN, the commands and, where possible,
  /// COMMIT in one round trip. Off: one round trip per statement.
  bool Pipelining = true;
};

struct PoolStatistics {
  int Idle = 0;
  int Used = 0;
  int Maximum = 0;
  int Pending = 0;
};

class PooledConnection;

/// A pool of connections for one connection string, safe for concurrent use. At most Maximum Pool
/// Size connections exist; an acquisition beyond waits for a returned one, at most Timeout seconds.
/// Broken connections and those returned inside a transaction are closed, never handed out again;
/// idle connections beyond Minimum Pool Size are closed after Connection Idle Lifetime. A connection
/// serves on the execution context of the coroutine that leases it, so its completions resume that
/// coroutine on its own thread; the pool hands out one already there when it can.
class DataSource {
 public:
  explicit DataSource(ConnectionString settings, DataSourceOptions options = {});
  /// Parses the connection string (throws `ArgumentException` naming a bad key).
  explicit DataSource(std::string_view connectionString, DataSourceOptions options = {});
  ~DataSource();
  DataSource(const DataSource&) = delete;
  DataSource& operator=(const DataSource&) = delete;

  /// A pooled open connection. Throws `TimeoutException` when none frees up within Timeout, and the
  /// connection failure when a new connection cannot be opened.
  boost::asio::awaitable<PooledConnection> OpenConnectionAsync();
  /// A pooled connection idle on `executor`'s execution context (or one moved there), or an empty lease
  /// when none is: `OpenConnectionAsync`'s path that neither waits nor needs a coroutine.
  PooledConnection OpenIdleConnection(const boost::asio::any_io_executor& executor);

  const ConnectionString& Settings() const;
  const DataSourceOptions& Options() const;
  PoolStatistics Statistics() const;
  /// Hands one command's duration to the observer, if there is one.
  void RecordCommandDuration(std::chrono::steady_clock::duration duration);
  /// Receives every command duration (in seconds) from now on; safe to call while commands run.
  void ObserveCommandDurations(std::function<void(double)> observer);

  class Pool;

 private:
  std::shared_ptr<Pool> pool_;
};

/// A lease on a pooled connection; it goes back to the pool when the lease ends.
class PooledConnection {
 public:
  PooledConnection() = default;
  PooledConnection(std::shared_ptr<DataSource::Pool> pool, std::unique_ptr<Connection> connection);
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) noexcept;
  ~PooledConnection();

  explicit operator bool() const { return connection_ != nullptr; }
  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }
  /// Returns the connection now rather than at the end of the lease.
  void Release();

 private:
  std::shared_ptr<DataSource::Pool> pool_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace Platform::Pg

#pragma once

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "platform/config/configuration.hpp"
#include "platform/logging/logger.hpp"
#include "platform/pg/data_source.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

/// A database: a pooled data source over one connection string, and a logger. Shared by all
/// requests for the life of the process.
class DbContext {
 public:
  virtual ~DbContext() = default;
  DbContext(const DbContext&) = delete;
  DbContext& operator=(const DbContext&) = delete;

  /// An open connection from the pool; it returns to the pool when the lease ends. Throws the
  /// connection failure, or `TimeoutException` when the pool stays exhausted for Timeout seconds.
  boost::asio::awaitable<Platform::Pg::PooledConnection> OpenConnectionAsync();

  Platform::Pg::DataSource& DataSource() { return *dataSource_; }
  const Platform::Logging::Logger& Logger() const { return logger_; }

 protected:
  /// Throws `ArgumentException` naming a bad key of the connection string.
  DbContext(std::string_view connectionString, Platform::Logging::Logger logger,
            Platform::Pg::DataSourceOptions options);

 private:
  std::unique_ptr<Platform::Pg::DataSource> dataSource_;
  Platform::Logging::Logger logger_;
};

/// The main database (writes, and reads that must see them).
class MasterDbContext : public DbContext {
 public:
  MasterDbContext(std::string_view connectionString, Platform::Logging::Logger logger,
                  Platform::Pg::DataSourceOptions options = {})
      : DbContext(connectionString, std::move(logger), options) {}
};

/// The read replica.
class ReplicaDbContext : public DbContext {
 public:
  ReplicaDbContext(std::string_view connectionString, Platform::Logging::Logger logger,
                   Platform::Pg::DataSourceOptions options = {})
      : DbContext(connectionString, std::move(logger), options) {}
};

/// "MainConnection" of section "ConnectionStrings" ("" when absent).
std::string MainConnectionString(const Platform::Config::Configuration& configuration);
/// "ReplicaConnection" of section "ConnectionStrings", or the main one when it is absent or empty.
std::string ReplicaConnectionString(const Platform::Config::Configuration& configuration);

}  // namespace Brastoke::Shared::Infrastructure::Database

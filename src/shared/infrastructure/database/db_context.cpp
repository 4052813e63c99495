/*
 * Builds the pooled data source behind a database context and reads the main and replica
 * connection strings from configuration.
 */
#include "shared/infrastructure/database/db_context.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

DbContext::DbContext(std::string_view connectionString, Platform::Logging::Logger logger,
                     Platform::Pg::DataSourceOptions options)
    : dataSource_(std::make_unique<Platform::Pg::DataSource>(connectionString, options)),
      logger_(std::move(logger)) {}

boost::asio::awaitable<Platform::Pg::PooledConnection> DbContext::OpenConnectionAsync() {
  // Hands on the data source's awaitable as it is, which saves a coroutine frame.
  return dataSource_->OpenConnectionAsync();
}

std::string MainConnectionString(const Platform::Config::Configuration& configuration) {
  return configuration.Get("ConnectionStrings:MainConnection").value_or("");
}

std::string ReplicaConnectionString(const Platform::Config::Configuration& configuration) {
  auto replica = configuration.Get("ConnectionStrings:ReplicaConnection").value_or("");
  // An empty setting counts as absent; the main string it falls back to may itself be empty.
  return replica.empty() ? MainConnectionString(configuration) : replica;
}

}  // namespace Brastoke::Shared::Infrastructure::Database

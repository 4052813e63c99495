#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Migrations {

/// The one PostgreSQL connection of an upgrade, opened on first use and closed with this object.
/// Scripts are text of many statements, which only the simple query protocol carries, so this is a
/// blocking libpq connection of its own beside the pooled client: migrations run on the main thread
/// before any I/O thread exists. Server errors throw Platform::Pg::PostgresException, connection
/// failures Platform::Pg::ConnectionException.
class ConnectionManager {
 public:
  using OutputLine = std::function<void(std::string_view)>;

  explicit ConnectionManager(std::string connectionString);
  ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  /// Runs a script's statements as one simple query (they commit or fail together); the server's
  /// notices are handed to `output`.
  void ExecuteScript(std::string_view sql, const OutputLine& output);

  /// Runs one statement with text parameters ($1, $2, ...) and returns the first column of every row.
  std::vector<std::string> QueryColumn(std::string_view sql, const std::vector<std::string>& parameters = {});

 private:
  struct Connection;
  Connection& Open();

  std::string connectionString_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace Platform::Migrations

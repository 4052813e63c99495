#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Pg {

enum class SslMode { Disable, Allow, Prefer, Require, VerifyCA, VerifyFull };

/// The settings of a key=value;key=value connection string. Keys are case-insensitive and have
/// synonyms (Host/Server, Username/User ID/User, ...); a value may be quoted with ' or " (a doubled
/// quote inside stands for itself). Settings not given keep the defaults below and are not rendered.
class ConnectionString {
 public:
  enum class Key {
    Host,
    Port,
    Database,
    Username,
    Password,
    SslMode,
    Timeout,
    CommandTimeout,
    MaximumPoolSize,
    MinimumPoolSize,
    ConnectionIdleLifetime,
  };

  ConnectionString() = default;

  /// Throws `ArgumentException` naming the key for an unknown key or a value out of its range, and
  /// for text that is not a list of key=value pairs.
  static ConnectionString Parse(std::string_view text);

  /// The given settings in the order given, under their canonical key names. With `maskPassword` a
  /// non-empty password reads "****".
  std::string Render(bool maskPassword = false) const;

  /// libpq keyword/value pairs for PQconnectStartParams (connect and command time-outs and the pool
  /// settings are enforced by this client, not by libpq).
  std::vector<std::pair<std::string, std::string>> LibpqKeywords() const;

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  const std::string& Database() const { return database_; }
  const std::string& Username() const { return username_; }
  const std::string& Password() const { return password_; }
  Pg::SslMode SslMode() const { return sslMode_; }
  /// Connection time-out; zero means none.
  std::chrono::seconds Timeout() const { return timeout_; }
  /// Time a command may run before it is cancelled; zero means none.
  std::chrono::seconds CommandTimeout() const { return commandTimeout_; }
  int MaximumPoolSize() const { return maximumPoolSize_; }
  int MinimumPoolSize() const { return minimumPoolSize_; }
  std::chrono::seconds ConnectionIdleLifetime() const { return connectionIdleLifetime_; }

  bool operator==(const ConnectionString&) const = default;

 private:
  void Set(Key key, std::string_view keyText, std::string value);

  std::string host_;
  int port_ = 5432;
  std::string database_;
  std::string username_;
  std::string password_;
  Pg::SslMode sslMode_ = Pg::SslMode::Prefer;
  std::chrono::seconds timeout_{15};
  std::chrono::seconds commandTimeout_{30};
  int maximumPoolSize_ = 100;
  int minimumPoolSize_ = 0;
  std::chrono::seconds connectionIdleLifetime_{300};
  /// Keys given, in first-seen order, with the value text they render as.
  std::vector<std::pair<Key, std::string>> given_;
};

}  // namespace Platform::Pg

#pragma once

#include <algorithm>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/container/small_vector.hpp>
#include <chrono>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pg/connection_string.hpp"
#include "platform/pg/postgres_exception.hpp"
#include "platform/pg/result.hpp"

struct pg_conn;
struct pg_result;

namespace Platform::Pg {

/// One statement ready to send: $n placeholders, their type OIDs (0: inferred) and text values
/// (null: NULL). A statement with parameters is prepared once per connection and its plan reused,
/// unless `PlanEachTime`: then the server plans it for the values of every execution. It only points
/// at its text and values, which must outlive the round trip that sends it.
struct Statement {
  const char* Text;
  boost::container::small_vector<Oid, 4> Types;
  boost::container::small_vector<const char*, 4> Values;
  bool PlanEachTime = false;
  /// std::hash of the text when the caller has it already (0: hashed here when needed).
  size_t TextHash = 0;
};

enum class IsolationLevel { ReadUncommitted, ReadCommitted, RepeatableRead, Serializable };

/// What a prepared statement is prepared for: its SQL text and parameter types.
struct StatementKey {
  std::string_view Text;
  std::span<const Oid> Types;
  /// std::hash of `Text`.
  size_t TextHash;
};

/// A bounded least-recently-used map from statement key to the name of the statement prepared for it
/// on one connection.
class StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}

  /// The name of the statement prepared for `key` (null: none), valid until the next change.
  const std::string* Find(const StatementKey& key);
  /// Records a new statement and returns its name; the least recently used beyond capacity is
  /// evicted and its name queued for deallocation.
  const std::string& Add(const StatementKey& key);
  /// Forgets a statement whose preparation did not succeed.
  void Remove(const std::string& name);
  /// Forgets everything, for when the server no longer holds the statements.
  void Clear();
  std::vector<std::string> TakeEvicted() { return std::exchange(evicted_, {}); }
  bool HasEvicted() const { return !evicted_.empty(); }
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string Text;
    std::vector<Oid> Types;
    size_t Hash;
    std::string Name;
  };
  using Position = std::list<Entry>::iterator;
  // The map's keys point into the entries, which a list keeps in place.
  struct KeyHash {
    size_t operator()(const StatementKey& key) const;
  };
  struct KeyEqual {
    bool operator()(const StatementKey& left, const StatementKey& right) const {
      return left.Text == right.Text && std::ranges::equal(left.Types, right.Types);
    }
  };
  static StatementKey KeyOf(const Entry& entry) { return {entry.Text, entry.Types, entry.Hash}; }

  size_t capacity_;
  uint64_t counter_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<StatementKey, Position, KeyHash, KeyEqual> byKey_;
  std::vector<std::string> evicted_;
};

/// steady_clock's time to within a few milliseconds, at a fraction of the cost of a precise reading:
/// for deadlines and idle times counted in seconds.
inline std::chrono::steady_clock::time_point CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

/// The one class that talks to libpq: a non-blocking connection driven by Asio on a dup() of its
/// socket, in pipeline mode for every round trip but a lone prepared statement. Used by one flow at a
/// time; every operation suspends, none blocks.
/// A protocol or socket failure marks it broken (`IsReusable` false) and throws
/// `ConnectionException`; server errors throw `PostgresException`; the command time-out cancels the
/// running statement and throws `TimeoutException`.
class Connection {
 public:
  using Executor = boost::asio::any_io_executor;

  /// Connects within the connection string's Timeout (`TimeoutException` after it).
  static boost::asio::awaitable<std::unique_ptr<Connection>> OpenAsync(Executor executor,
                                                                      const ConnectionString& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Sends the statements (after a BEGIN deferred by `BeginAsync`, and followed by COMMIT when
  /// `commit`) in one round trip and returns one result per statement. The server stops at the
  /// first failing statement; that failure is thrown once the round trip is complete.
  boost::asio::awaitable<Results> ExecuteAsync(std::span<const Statement> statements, bool commit = false);

  /// Opens a transaction; `deferred` sends its BEGIN with the next `ExecuteAsync`.
  boost::asio::awaitable<void> BeginAsync(IsolationLevel level, bool deferred);
  /// Commits the open transaction (nothing to do when `ExecuteAsync` already committed it).
  boost::asio::awaitable<void> CommitAsync();
  /// Rolls back the open transaction, if any.
  boost::asio::awaitable<void> RollbackAsync();

  /// Connected, not broken and outside any transaction.
  bool IsReusable() const;
  /// The execution context the connection's completions run on.
  boost::asio::execution_context& Context();
  /// Whether the connection's completions run on `executor`'s execution context.
  bool RunsOn(const Executor& executor);
  /// Watches the socket from `executor`'s execution context from now on, so that the completions of the
  /// connection's next user run on that user's own thread. Only while no operation is in progress.
  void MoveTo(const Executor& executor);
  const StatementCache& PreparedStatements() const { return cache_; }

  std::chrono::steady_clock::time_point IdleSince;

 private:
  struct CancelHandle;
  struct Item;
  class BrokenGuard;

  Connection(Executor executor, const ConnectionString& settings);

  boost::asio::awaitable<void> ConnectAsync(const ConnectionString& settings);
  /// `before` and `after`: a control statement around the statements (BEGIN, COMMIT), or none.
  boost::asio::awaitable<Results> RoundTripAsync(std::span<const Statement> statements, const char* before,
                                                 const char* after);
  void SendDeallocations();
  void SendControl(const char* sql);
  /// The name of the statement prepared for `statement` (null: none yet).
  const std::string* FindPrepared(const Statement& statement);
  /// Sends the statement, preparing it first when it has no `prepared` name.
  void SendStatement(const Statement& statement, size_t index, const std::string* prepared);
  void UsePipeline(bool on);
  void SendSync();
  /// Records one result of `item`; false once the item has no more.
  bool TakeResult(const Item& item, pg_result* raw, Results& results, std::optional<PostgresException>& firstError);
  void ForgetFailedStatement(const Item& item, const pg_result* result);
  /// Whether the next result is still to come off the socket.
  bool MustWaitForInput();
  /// Sends what libpq holds as far as the socket takes it; true when all is sent.
  bool TryFlush();
  boost::asio::awaitable<void> FlushAsync();
  /// The socket's readiness, awaited in place: an operation, not a coroutine with a frame of its own.
  auto WaitReadableAsync();
  auto WaitWritableAsync();
  void AttachSocket();
  void ConsumeInput();
  void ReadIfAnswerLikely();
  void Check(int status, std::string_view operation);
  [[noreturn]] void Break(std::string_view operation);
  uint64_t StartCommandTimer();
  void StopCommandTimer();

  std::unique_ptr<pg_conn, void (*)(pg_conn*)> conn_;
  boost::asio::generic::stream_protocol::socket socket_;
  std::shared_ptr<CancelHandle> cancel_;
  std::chrono::seconds commandTimeout_;
  StatementCache cache_;
  // The messages of the round trip in flight, kept here so that their memory is reused.
  std::vector<Item> items_;
  // The deferred BEGIN (none: null).
  const char* pendingBegin_ = nullptr;
  // Round trips left that go straight to the wait after a read right after the send found nothing.
  int readsToSkip_ = 0;
  bool tls_ = false;
  bool broken_ = false;
};

}  // namespace Platform::Pg

#include "platform/pg/connection.hpp"

#include <libpq-fe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <tuple>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/container/small_vector.hpp>

#include "platform/errors/exceptions.hpp"

namespace Platform::Pg {
namespace {

namespace asio = boost::asio;
using boost::asio::awaitable;
using boost::asio::use_awaitable;

constexpr size_t kStatementCacheCapacity = 256;

// Round trips in progress on this thread. Each I/O thread runs a context of its own; where a context has
// several threads, a round trip may end on another thread than it began on, and the count is only a hint.
thread_local int tRoundTripsInProgress = 0;

std::string ErrorText(const PGconn* conn) {
  std::string text = conn == nullptr ? "out of memory" : PQerrorMessage(conn);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// PQcancel blocks on a connection of its own, so it runs here, never on an I/O thread.
asio::thread_pool& CancelThread() {
  static asio::thread_pool pool(1);
  return pool;
}

void ThrowIfCancelled(std::tuple<boost::system::error_code> wait) {
  if (std::get<0>(wait) == asio::error::operation_aborted) throw ConnectionException("Connection wait cancelled");
}

const char* IsolationText(IsolationLevel level) {
  switch (level) {
    case IsolationLevel::ReadUncommitted:
      return "BEGIN ISOLATION LEVEL READ UNCOMMITTED";
    case IsolationLevel::ReadCommitted:
      return "BEGIN ISOLATION LEVEL READ COMMITTED";
    case IsolationLevel::RepeatableRead:
      return "BEGIN ISOLATION LEVEL REPEATABLE READ";
    case IsolationLevel::Serializable:
      return "BEGIN ISOLATION LEVEL SERIALIZABLE";
  }
  throw ArgumentOutOfRangeException("Unknown isolation level");
}

// Statements without parameters, and those planned for every execution, are sent without a name.
bool SentUnnamed(const Statement& statement) { return statement.Values.empty() || statement.PlanEachTime; }

StatementKey KeyOf(const Statement& statement) {
  const std::string_view text(statement.Text);
  return {text, statement.Types, statement.TextHash != 0 ? statement.TextHash : std::hash<std::string_view>{}(text)};
}

std::string_view SqlState(const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return state == nullptr ? std::string_view() : std::string_view(state);
}

}  // namespace

size_t StatementCache::KeyHash::operator()(const StatementKey& key) const {
  size_t hash = key.TextHash;
  for (Oid type : key.Types) hash = hash * 31 + type;
  return hash;
}

const std::string* StatementCache::Find(const StatementKey& key) {
  auto found = byKey_.find(key);
  if (found == byKey_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found->second);
  return &found->second->Name;
}

const std::string& StatementCache::Add(const StatementKey& key) {
  if (const auto* existing = Find(key)) Remove(*existing);
  entries_.push_front({std::string(key.Text), std::vector<Oid>(key.Types.begin(), key.Types.end()), key.TextHash,
                       "_vp" + std::to_string(++counter_)});
  byKey_.emplace(KeyOf(entries_.front()), entries_.begin());
  while (entries_.size() > capacity_) {
    evicted_.push_back(entries_.back().Name);
    byKey_.erase(KeyOf(entries_.back()));
    entries_.pop_back();
  }
  return entries_.front().Name;
}

// Rare (a preparation failed), so the name is looked for among the entries.
void StatementCache::Remove(const std::string& name) {
  auto found = std::ranges::find(entries_, name, &Entry::Name);
  if (found == entries_.end()) return;
  byKey_.erase(KeyOf(*found));
  entries_.erase(found);
}

// Evicted names are dropped as well, since the server no longer has them to close. counter_ keeps
// running, so later names do not repeat earlier ones.
void StatementCache::Clear() {
  entries_.clear();
  byKey_.clear();
  evicted_.clear();
}

// The command time-out's watch lives on the cancel thread, where only its time-outs cost anything: a
// round trip only writes its deadline, and the timer is re-armed when it fires (once per Command Timeout
// on a busy connection) rather than set and cancelled for every statement. It is also work of the cancel
// thread's context alone, so a connection's own context still runs dry when its last flow ends.
struct Connection::CancelHandle : std::enable_shared_from_this<CancelHandle> {
  using Clock = std::chrono::steady_clock;

  std::unique_ptr<PGcancel, void (*)(PGcancel*)> Cancel{nullptr, &PQfreeCancel};
  /// The round trip in flight (0 when none), its deadline, and the last one the watch cancelled.
  std::atomic<uint64_t> Active{0};
  std::atomic<Clock::time_point> Deadline{};
  std::atomic<uint64_t> TimedOut{0};
  /// Whether the watch is running: its timer waiting, or a start of it posted.
  std::atomic<bool> Armed{false};
  uint64_t Generation = 0;
  asio::steady_timer Timer{CancelThread().get_executor()};

  /// On the connection's thread, once `Deadline` and `Active` are written. `Active` is written and
  /// `Armed` read in one total order with the watch's own writes and reads of them (it clears `Armed`,
  /// then reads `Active`), so a watch that is still armed sees the new round trip; the exchange is
  /// needed only when it is not.
  void EnsureWatched() {
    if (!Armed.load() && !Armed.exchange(true)) {
      asio::post(CancelThread(), [self = shared_from_this()] { self->Watch(); });
    }
  }

 private:
  bool Watching(uint64_t round) const { return round != 0 && round != TimedOut.load(); }

  // On the cancel thread only.
  void Watch() {
    for (;;) {
      if (const uint64_t round = Active.load(); Watching(round)) {
        if (const auto deadline = Deadline.load(); Clock::now() < deadline) {
          Timer.expires_at(deadline);
          Timer.async_wait([self = shared_from_this()](boost::system::error_code) { self->Watch(); });
          return;
        }
        TimedOut = round;
        SendIfStillActive(round);
        continue;
      }
      Armed = false;
      // A round trip that began meanwhile saw the watch still armed and left it to this one.
      if (!Watching(Active.load()) || Armed.exchange(true)) return;
    }
  }

  // Runs on the cancel thread. The number is compared again because the round trip may have ended
  // while this task waited in the queue.
  void SendIfStillActive(uint64_t generation) {
    if (Active.load() != generation || !Cancel) return;
    char error[256];
    PQcancel(Cancel.get(), error, sizeof error);
  }
};

struct Connection::Item {
  enum class ItemKind { Execute, Prepare, Control, Ignored, Sync };
  ItemKind Kind;
  size_t Index = 0;
  /// A preparation's statement name.
  std::string Name;
};

/// Marks the connection broken when a round trip ends by an exception midway (the protocol state
/// is then unknown).
class Connection::BrokenGuard {
 public:
  explicit BrokenGuard(Connection& connection) : connection_(connection) {}
  ~BrokenGuard() {
    if (armed_) connection_.broken_ = true;
  }
  void Dismiss() { armed_ = false; }

 private:
  Connection& connection_;
  bool armed_ = true;
};

Connection::Connection(Executor executor, const ConnectionString& settings)
    : conn_(nullptr, &PQfinish),
      socket_(executor),
      cancel_(std::make_shared<CancelHandle>()),
      commandTimeout_(settings.CommandTimeout()),
      cache_(kStatementCacheCapacity) {}

Connection::~Connection() { StopCommandTimer(); }

awaitable<std::unique_ptr<Connection>> Connection::OpenAsync(Executor executor, const ConnectionString& settings) {
  std::unique_ptr<Connection> connection(new Connection(executor, settings));
  if (settings.Timeout().count() == 0) {
    co_await connection->ConnectAsync(settings);
    co_return connection;
  }
  // wait_for_one rather than ||: a failed connect must end the wait at once, not wait for the timer.
  asio::steady_timer deadline(executor, settings.Timeout());
  auto [order, failure, timerError] =
      co_await asio::experimental::make_parallel_group(
          asio::co_spawn(executor, connection->ConnectAsync(settings), asio::deferred),
          deadline.async_wait(asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), use_awaitable);
  if (order[0] == 1) {
    throw TimeoutException("connecting to " + settings.Host() + ":" + std::to_string(settings.Port()) +
                           " took longer than 'Timeout' (" + std::to_string(settings.Timeout().count()) +
                           " seconds)");
  }
  if (failure) std::rethrow_exception(failure);
  co_return connection;
}

// The reactor is edge-triggered, yet readiness that came before a wait is not lost: queuing a wait
// re-arms the socket (EPOLL_CTL_MOD), which reports it at once (writability alike).
auto Connection::WaitReadableAsync() {
  return socket_.async_wait(asio::socket_base::wait_read, asio::as_tuple(asio::deferred));
}

auto Connection::WaitWritableAsync() {
  return socket_.async_wait(asio::socket_base::wait_write, asio::as_tuple(asio::deferred));
}

awaitable<void> Connection::ConnectAsync(const ConnectionString& settings) {
  auto keywords = settings.LibpqKeywords();
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (const auto& [key, value] : keywords) {
    keys.push_back(key.c_str());
    values.push_back(value.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_.reset(PQconnectStartParams(keys.data(), values.data(), 0));
  if (!conn_ || PQstatus(conn_.get()) == CONNECTION_BAD || PQsetnonblocking(conn_.get(), 1) != 0) {
    throw ConnectionException(ErrorText(conn_.get()));
  }
  for (auto poll = PGRES_POLLING_WRITING;; poll = PQconnectPoll(conn_.get())) {
    switch (poll) {
      case PGRES_POLLING_OK:
        tls_ = PQsslInUse(conn_.get()) != 0;
        AttachSocket();
        cancel_->Cancel.reset(PQgetCancel(conn_.get()));
        IdleSince = std::chrono::steady_clock::now();
        co_return;
      case PGRES_POLLING_FAILED:
        throw ConnectionException(ErrorText(conn_.get()));
      // libpq may switch sockets between steps (another address, SSL retry), so each step waits
      // on a fresh duplicate of the current one.
      case PGRES_POLLING_READING:
        AttachSocket();
        ThrowIfCancelled(co_await WaitReadableAsync());
        break;
      case PGRES_POLLING_WRITING:
        AttachSocket();
        ThrowIfCancelled(co_await WaitWritableAsync());
        break;
      case PGRES_POLLING_ACTIVE:
        break;
    }
  }
}

// Asio closes the descriptor it is given and PQfinish closes libpq's, so Asio gets a duplicate of
// its own. getsockname supplies the address family Asio needs to take it over.
void Connection::AttachSocket() {
  boost::system::error_code ignored;
  socket_.close(ignored);
  int fd = PQsocket(conn_.get());
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw ConnectionException("No socket for the connection: " + ErrorText(conn_.get()));
  }
  int duplicate = dup(fd);
  if (duplicate < 0) throw ConnectionException("dup() of the connection socket failed");
  int protocol = address.ss_family == AF_UNIX ? 0 : IPPROTO_TCP;
  boost::system::error_code error;
  socket_.assign(asio::generic::stream_protocol(address.ss_family, protocol), duplicate, error);
  if (error) {
    close(duplicate);
    throw ConnectionException("Cannot watch the connection socket: " + error.message());
  }
}

asio::execution_context& Connection::Context() { return asio::query(socket_.get_executor(), asio::execution::context); }

bool Connection::RunsOn(const Executor& executor) {
  return &Context() == &asio::query(executor, asio::execution::context);
}

void Connection::MoveTo(const Executor& executor) {
  if (RunsOn(executor)) return;
  socket_ = asio::generic::stream_protocol::socket(executor);
  AttachSocket();
}

bool Connection::IsReusable() const {
  return !broken_ && conn_ && PQstatus(conn_.get()) == CONNECTION_OK &&
         PQtransactionStatus(conn_.get()) == PQTRANS_IDLE && pendingBegin_ == nullptr;
}

void Connection::Break(std::string_view operation) {
  broken_ = true;
  throw ConnectionException(std::string(operation) + ": " + ErrorText(conn_.get()));
}

void Connection::Check(int status, std::string_view operation) {
  if (status != 1) Break(operation);
}

void Connection::ConsumeInput() { Check(PQconsumeInput(conn_.get()), "PQconsumeInput"); }

// When the machine is busy the woken backend often runs, and answers, before this thread goes on: a
// read right after the send then saves the reactor's re-arm and wait (pgbench reads the same way).
// When it is not, that read only finds nothing, so after a miss the next round trips wait at once
// and only every sixteenth tries again.
void Connection::ReadIfAnswerLikely() {
  constexpr int kSkippedAfterMiss = 15;
  if (readsToSkip_ > 0) {
    --readsToSkip_;
    return;
  }
  ConsumeInput();
  if (PQisBusy(conn_.get())) readsToSkip_ = kSkippedAfterMiss;
}

bool Connection::TryFlush() {
  const int status = PQflush(conn_.get());
  if (status < 0) Break("PQflush");
  return status == 0;
}

awaitable<void> Connection::FlushAsync() {
  do {
    ThrowIfCancelled(co_await WaitWritableAsync());
    ConsumeInput();
  } while (!TryFlush());
}

// Without TLS every byte not yet read is still in the socket, so the wait sees it and a read before
// waiting would only find nothing; TLS may hold decrypted bytes the socket no longer shows.
bool Connection::MustWaitForInput() {
  if (!PQisBusy(conn_.get())) return false;
  if (!tls_) return true;
  ConsumeInput();
  return PQisBusy(conn_.get()) != 0;
}

uint64_t Connection::StartCommandTimer() {
  auto generation = ++cancel_->Generation;
  // The watch reads the deadline after `Active`, whose store publishes it.
  if (commandTimeout_.count() > 0) cancel_->Deadline.store(CoarseNow() + commandTimeout_, std::memory_order_relaxed);
  cancel_->Active = generation;
  if (commandTimeout_.count() > 0) cancel_->EnsureWatched();
  return generation;
}

void Connection::StopCommandTimer() { cancel_->Active.store(0, std::memory_order_release); }

void Connection::SendControl(const char* sql) {
  items_.emplace_back(Item::ItemKind::Control);
  Check(PQsendQueryParams(conn_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0), "PQsendQueryParams");
}

void Connection::SendSync() {
  items_.emplace_back(Item::ItemKind::Sync);
  Check(PQpipelineSync(conn_.get()), "PQpipelineSync");
}

// Evicted statements are closed ahead of the next round trip that starts outside a transaction,
// behind a sync of their own so that their failure cannot touch the statements that follow.
void Connection::SendDeallocations() {
  if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) return;
  auto names = cache_.TakeEvicted();
  if (names.empty()) return;
  for (const auto& name : names) {
    SendControl(("DEALLOCATE " + name).c_str());
    items_.back().Kind = Item::ItemKind::Ignored;
  }
  SendSync();
}

const std::string* Connection::FindPrepared(const Statement& statement) { return cache_.Find(KeyOf(statement)); }

void Connection::SendStatement(const Statement& statement, size_t index, const std::string* prepared) {
  const char* const* values = statement.Values.data();
  int count = static_cast<int>(statement.Values.size());
  if (SentUnnamed(statement)) {
    items_.emplace_back(Item::ItemKind::Execute, index);
    Check(PQsendQueryParams(conn_.get(), statement.Text, count, count == 0 ? nullptr : statement.Types.data(),
                            values, nullptr, nullptr, 0),
          "PQsendQueryParams");
    return;
  }
  const std::string* name = prepared;
  if (name == nullptr) {
    name = &cache_.Add(KeyOf(statement));
    items_.emplace_back(Item::ItemKind::Prepare, index, *name);
    Check(PQsendPrepare(conn_.get(), name->c_str(), statement.Text, count, statement.Types.data()),
          "PQsendPrepare");
  }
  items_.emplace_back(Item::ItemKind::Execute, index);
  Check(PQsendQueryPrepared(conn_.get(), name->c_str(), count, values, nullptr, nullptr, 0),
        "PQsendQueryPrepared");
}

void Connection::UsePipeline(bool on) {
  if (on == (PQpipelineStatus(conn_.get()) != PQ_PIPELINE_OFF)) return;
  Check(on ? PQenterPipelineMode(conn_.get()) : PQexitPipelineMode(conn_.get()), "switching pipeline mode");
}

void Connection::ForgetFailedStatement(const Item& item, const PGresult* result) {
  if (item.Kind == Item::ItemKind::Prepare) cache_.Remove(item.Name);
  auto state = result == nullptr ? std::string_view() : SqlState(result);
  // 26000: the server lost our statements (DISCARD ALL, DEALLOCATE ALL).
  if (state == "26000") cache_.Clear();
}

bool Connection::TakeResult(const Item& item, PGresult* raw, Results& results, std::optional<PostgresException>& firstError) {
  if (raw == nullptr) {
    if (item.Kind == Item::ItemKind::Sync) Break("pipeline out of step");
    return false;
  }
  Result result(raw);
  switch (PQresultStatus(raw)) {
    case PGRES_PIPELINE_SYNC:
      if (item.Kind != Item::ItemKind::Sync) Break("pipeline out of step");
      return false;
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
      if (item.Kind == Item::ItemKind::Execute) results[item.Index] = std::move(result);
      break;
    case PGRES_FATAL_ERROR:
      if (PQstatus(conn_.get()) == CONNECTION_BAD || SqlState(raw).empty()) Break("connection lost");
      ForgetFailedStatement(item, raw);
      if (!firstError && item.Kind != Item::ItemKind::Ignored) firstError.emplace(raw);
      break;
    case PGRES_PIPELINE_ABORTED:
      ForgetFailedStatement(item, nullptr);
      break;
    case PGRES_NONFATAL_ERROR:
      break;
    case PGRES_BAD_RESPONSE:
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
    case PGRES_COPY_BOTH:
    case PGRES_SINGLE_TUPLE:
      Break("unexpected result status " + std::string(PQresStatus(PQresultStatus(raw))));
  }
  return true;
}

awaitable<Results> Connection::RoundTripAsync(std::span<const Statement> statements, const char* before,
                                              const char* after) {
  if (broken_ || !conn_) throw ConnectionException("The connection is broken");
  struct InProgress {
    const int Others = tRoundTripsInProgress++;
    ~InProgress() { --tRoundTripsInProgress; }
  } inProgress;
  BrokenGuard guard(*this);
  // Everything the round trip keeps is written before its first byte goes out (libpq sends a lone statement
  // at once): the woken backend often takes this core right then, and what came after would find the
  // caches cold.
  auto generation = StartCommandTimer();
  struct TimerStop {
    Connection& Owner;
    ~TimerStop() { Owner.StopCommandTimer(); }
  } timerStop{*this};
  items_.clear();
  // A lone statement that is prepared already (or needs no preparing) goes outside pipeline mode: libpq
  // then ends it with its own Sync, and no pipeline Sync result is made, read and freed.
  const std::string* lonePrepared = nullptr;
  const bool alone = statements.size() == 1 && before == nullptr && after == nullptr && !cache_.HasEvicted() &&
                     (SentUnnamed(statements[0]) || (lonePrepared = FindPrepared(statements[0])) != nullptr);
  UsePipeline(!alone);
  if (alone) {
    SendStatement(statements[0], 0, lonePrepared);
  } else {
    SendDeallocations();
    if (before != nullptr) SendControl(before);
    for (size_t i = 0; i < statements.size(); ++i) {
      SendStatement(statements[i], i, SentUnnamed(statements[i]) ? nullptr : FindPrepared(statements[i]));
    }
    if (after != nullptr) SendControl(after);
    SendSync();
  }
  if (!TryFlush()) co_await FlushAsync();
  if (inProgress.Others > 0) {
    // Other round trips on this thread go first: their sends and reads fill the time the backend needs,
    // and the read after them finds the answer.
    co_await asio::post(socket_.get_executor(), asio::deferred);
    ConsumeInput();
  } else {
    ReadIfAnswerLikely();
  }
  Results results(statements.size());
  std::optional<PostgresException> firstError;
  for (const auto& item : items_) {
    for (bool more = true; more;) {
      while (MustWaitForInput()) {
        ThrowIfCancelled(co_await WaitReadableAsync());
        ConsumeInput();
      }
      more = TakeResult(item, PQgetResult(conn_.get()), results, firstError);
    }
  }
  guard.Dismiss();
  if (firstError) {
    if (firstError->SqlState() == "57014" && cancel_->TimedOut.load() == generation) {
      throw TimeoutException("The command timed out after " + std::to_string(commandTimeout_.count()) +
                             " seconds (Command Timeout) and was cancelled");
    }
    throw *firstError;
  }
  co_return results;
}

awaitable<Results> Connection::ExecuteAsync(std::span<const Statement> statements, bool commit) {
  return RoundTripAsync(statements, std::exchange(pendingBegin_, nullptr), commit ? "COMMIT" : nullptr);
}

awaitable<void> Connection::BeginAsync(IsolationLevel level, bool deferred) {
  if (deferred) {
    pendingBegin_ = IsolationText(level);
    co_return;
  }
  co_await RoundTripAsync({}, IsolationText(level), nullptr);
}

awaitable<void> Connection::CommitAsync() {
  if (std::exchange(pendingBegin_, nullptr) != nullptr) co_return;
  if (PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) co_return;
  co_await RoundTripAsync({}, "COMMIT", nullptr);
}

awaitable<void> Connection::RollbackAsync() {
  if (std::exchange(pendingBegin_, nullptr) != nullptr) co_return;
  if (broken_ || PQtransactionStatus(conn_.get()) == PQTRANS_IDLE) co_return;
  co_await RoundTripAsync({}, "ROLLBACK", nullptr);
}

}  // namespace Platform::Pg

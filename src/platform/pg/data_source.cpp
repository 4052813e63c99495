#include "platform/pg/data_source.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <mutex>
#include <span>

#include "platform/errors/exceptions.hpp"

namespace Platform::Pg {
namespace {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;
using boost::asio::awaitable;
using boost::asio::use_awaitable;

/// One acquisition waiting for a connection. A returning connection (or a freed slot to open a
/// new one) is handed over under the pool's lock, then the signal wakes the waiter.
struct Waiter {
  // Room for one message lets a grant signalled before the waiter starts to receive stay buffered
  // instead of being lost.
  explicit Waiter(asio::any_io_executor executor) : Signal(executor, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> Signal;
  std::unique_ptr<Connection> Granted;
  bool SlotGranted = false;
};

using Clock = std::chrono::steady_clock;

}  // namespace

/// Idle connections are kept per execution context (one per I/O thread), so that a lease and its
/// return touch only their own thread's lock and lines; the pool's lock is taken only to open a
/// connection, take one from another context, wait, close, or expire idle ones.
class DataSource::Pool {
 public:
  Pool(ConnectionString settings, DataSourceOptions options) : settings_(std::move(settings)), options_(options) {}

  const ConnectionString& Settings() const { return settings_; }
  const DataSourceOptions& Options() const { return options_; }

  /// An idle connection of the caller's own execution context (one sharing its shard is moved
  /// there), or nullptr: the lease's path without a suspension.
  std::unique_ptr<Connection> AcquireHere(const asio::any_io_executor& executor) {
    Shard& own = ShardOf(asio::query(executor, asio::execution::context));
    ExpireIfDue(CoarseNow());
    auto connection = own.TakeIdle(executor);
    if (!connection) return nullptr;
    MoveOrGiveUp(*connection, executor);
    own.Used.fetch_add(1, std::memory_order_relaxed);
    return connection;
  }

  /// An idle connection of another context, a new one, or one waited for; moved to the caller's context.
  awaitable<std::unique_ptr<Connection>> AcquireElsewhereAsync(const asio::any_io_executor& executor) {
    Shard& own = ShardOf(asio::query(executor, asio::execution::context));
    std::unique_ptr<Connection> connection;
    std::shared_ptr<Waiter> waiter;
    bool create = false;
    {
      std::lock_guard lock(mutex_);
      waiting_.fetch_add(1);
      connection = TakeIdleAnywhere(own, executor);
      if (connection || total_ < settings_.MaximumPoolSize()) {
        waiting_.fetch_sub(1);
        create = !connection;
        if (create) ++total_;
      } else {
        waiter = std::make_shared<Waiter>(executor);
        waiters_.push_back(waiter);
      }
    }
    if (waiter) {
      co_await WaitAsync(*waiter);
      connection = std::move(waiter->Granted);
      create = !connection;
    }
    if (create) {
      connection = co_await OpenNewAsync(executor);
    } else {
      MoveOrGiveUp(*connection, executor);
    }
    own.Used.fetch_add(1, std::memory_order_relaxed);
    co_return connection;
  }

  void Return(std::unique_ptr<Connection> connection) {
    Shard& shard = ShardOf(connection->Context());
    shard.Used.fetch_sub(1, std::memory_order_relaxed);
    if (!connection->IsReusable()) {
      connection.reset();
      GiveUpSlot();
      return;
    }
    const auto now = CoarseNow();
    connection->IdleSince = now;
    {
      std::lock_guard lock(shard.Mutex);
      shard.Idle.push_back(std::move(connection));
    }
    // Read after the push: a waiter announces itself before it looks through the shards, so either it
    // finds this connection or this sees it waiting.
    if (waiting_.load() > 0) HandIdleToWaiters();
    ExpireIfDue(now);
  }

  PoolStatistics Statistics() const {
    PoolStatistics statistics;
    for (const auto& shard : shards_) {
      std::lock_guard lock(shard.Mutex);
      statistics.Idle += static_cast<int>(shard.Idle.size());
      statistics.Used += shard.Used.load(std::memory_order_relaxed);
    }
    {
      std::lock_guard lock(mutex_);
      statistics.Pending = static_cast<int>(waiters_.size());
    }
    statistics.Maximum = settings_.MaximumPoolSize();
    return statistics;
  }

  void RecordCommandDuration(std::chrono::steady_clock::duration duration) {
    if (const auto* observer = durationObserver_.load(std::memory_order_acquire)) {
      (*observer)(std::chrono::duration<double>(duration).count());
    }
  }

  void ObserveCommandDurations(std::function<void(double)> observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(std::make_unique<const std::function<void(double)>>(std::move(observer)));
    durationObserver_.store(observers_.back().get(), std::memory_order_release);
  }

 private:
  struct alignas(64) Shard {
    /// The most recently returned connection, one on `executor`'s context first.
    std::unique_ptr<Connection> TakeIdle(const asio::any_io_executor& executor) {
      std::lock_guard lock(Mutex);
      if (Idle.empty()) return nullptr;
      auto found = std::find_if(Idle.rbegin(), Idle.rend(), [&](const auto& idle) { return idle->RunsOn(executor); });
      auto position = found == Idle.rend() ? std::prev(Idle.end()) : std::prev(found.base());
      auto connection = std::move(*position);
      Idle.erase(position);
      return connection;
    }

    mutable std::mutex Mutex;
    /// Oldest first.
    std::deque<std::unique_ptr<Connection>> Idle;
    /// Leases taken here less those returned here; the shards' sum is the pool's.
    std::atomic<int> Used{0};
  };

  /// Contexts beyond this many share shards.
  static constexpr std::size_t kShards = 64;

  /// The shard of `context`: its own while there are free shards, else one it shares. Shards are
  /// taken in order, so those in use are the first ones. A thread mostly asks for its own context's
  /// shard, so it keeps its last answer.
  Shard& ShardOf(asio::execution_context& context) {
    thread_local struct {
      std::uint64_t Pool = 0;
      asio::execution_context* Context = nullptr;
      Shard* Found = nullptr;
    } last;
    if (last.Pool != id_ || last.Context != &context) last = {id_, &context, &FindShard(context)};
    return *last.Found;
  }

  Shard& FindShard(asio::execution_context& context) {
    for (std::size_t i = 0; i < kShards; ++i) {
      auto* owner = owners_[i].load(std::memory_order_acquire);
      if (owner == nullptr && owners_[i].compare_exchange_strong(owner, &context)) {
        shardsInUse_.fetch_add(1);
        return shards_[i];
      }
      if (owner == &context) return shards_[i];
    }
    return shards_[std::hash<const void*>{}(&context) % kShards];
  }

  std::span<Shard> ShardsInUse() { return std::span(shards_).first(shardsInUse_.load()); }

  std::unique_ptr<Connection> TakeIdleAnywhere(Shard& preferred, const asio::any_io_executor& executor) {
    if (auto connection = preferred.TakeIdle(executor)) return connection;
    for (auto& shard : ShardsInUse()) {
      if (auto connection = shard.TakeIdle(executor)) return connection;
    }
    return nullptr;
  }

  /// Gives idle connections to waiters, first come first served.
  void HandIdleToWaiters() {
    std::vector<std::shared_ptr<Waiter>> woken;
    {
      std::lock_guard lock(mutex_);
      while (!waiters_.empty()) {
        auto& first = waiters_.front();
        auto connection = TakeIdleAnywhere(ShardOf(asio::query(first->Signal.get_executor(), asio::execution::context)),
                                           first->Signal.get_executor());
        if (!connection) break;
        first->Granted = std::move(connection);
        woken.push_back(PopWaiterLocked());
      }
    }
    for (auto& waiter : woken) waiter->Signal.try_send(boost::system::error_code());
  }

  awaitable<void> WaitAsync(Waiter& waiter) {
    auto timeout = settings_.Timeout();
    if (timeout.count() == 0) {
      co_await waiter.Signal.async_receive(use_awaitable);
      co_return;
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
    co_await (waiter.Signal.async_receive(use_awaitable) || timer.async_wait(use_awaitable));
    std::lock_guard lock(mutex_);
    if (waiter.Granted || waiter.SlotGranted) co_return;
    waiters_.erase(std::find_if(waiters_.begin(), waiters_.end(), [&](const auto& w) { return w.get() == &waiter; }));
    waiting_.fetch_sub(1);
    throw TimeoutException("no pooled connection came free within 'Timeout' (" + std::to_string(timeout.count()) +
                           " seconds); all of 'Maximum Pool Size' (" + std::to_string(settings_.MaximumPoolSize()) +
                           ") are in use");
  }

  awaitable<std::unique_ptr<Connection>> OpenNewAsync(const asio::any_io_executor& executor) {
    std::exception_ptr failure;
    try {
      co_return co_await Connection::OpenAsync(executor, settings_);
    } catch (...) {
      failure = std::current_exception();
    }
    GiveUpSlot();
    std::rethrow_exception(failure);
  }

  /// A connection that cannot be moved is closed, and its slot passes on.
  void MoveOrGiveUp(Connection& connection, const asio::any_io_executor& executor) {
    try {
      connection.MoveTo(executor);
    } catch (...) {
      GiveUpSlot();
      throw;
    }
  }

  /// A connection went away: its slot passes to the first waiter, if any.
  void GiveUpSlot() {
    std::shared_ptr<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      if (waiters_.empty()) {
        --total_;
      } else {
        woken = PopWaiterLocked();
        woken->SlotGranted = true;
      }
    }
    if (woken) woken->Signal.try_send(boost::system::error_code());
  }

  std::shared_ptr<Waiter> PopWaiterLocked() {
    auto waiter = std::move(waiters_.front());
    waiters_.pop_front();
    waiting_.fetch_sub(1);
    return waiter;
  }

  /// Closes the connections idle for Connection Idle Lifetime beyond Minimum Pool Size, when one may be due.
  void ExpireIfDue(Clock::time_point now) {
    if (now.time_since_epoch().count() < nextExpiry_.load(std::memory_order_relaxed)) return;
    std::vector<std::unique_ptr<Connection>> expired;
    {
      std::lock_guard lock(mutex_);
      const auto lifetime = settings_.ConnectionIdleLifetime();
      // A connection that goes idle from now on is due no earlier than this.
      auto next = now + lifetime;
      for (auto& shard : ShardsInUse()) {
        std::lock_guard shardLock(shard.Mutex);
        // The front of a shard's idle list has waited longest.
        while (!shard.Idle.empty() && total_ > settings_.MinimumPoolSize() &&
               now - shard.Idle.front()->IdleSince >= lifetime) {
          expired.push_back(std::move(shard.Idle.front()));
          shard.Idle.pop_front();
          --total_;
        }
        if (!shard.Idle.empty() && total_ > settings_.MinimumPoolSize()) {
          next = std::min(next, shard.Idle.front()->IdleSince + lifetime);
        }
      }
      nextExpiry_.store(next.time_since_epoch().count(), std::memory_order_relaxed);
    }
  }

  // Unlike its address, never the same for two pools, so that a thread's last shard cannot be one of a
  // pool that is gone.
  static inline std::atomic<std::uint64_t> pools_{0};
  const std::uint64_t id_ = ++pools_;
  ConnectionString settings_;
  DataSourceOptions options_;
  std::array<std::atomic<asio::execution_context*>, kShards> owners_{};
  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> shardsInUse_{0};
  // Below: under the pool's lock, but for the counts read outside it.
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  /// Waiters, and acquisitions about to look for a connection before they may wait.
  std::atomic<int> waiting_{0};
  int total_ = 0;
  std::atomic<Clock::rep> nextExpiry_{0};
  // Every command reads the observer: a plain pointer, as an atomic shared pointer's load takes a lock all
  // threads would contend for. A replaced observer is kept (there is one in practice) so that none in use
  // can go away.
  std::vector<std::unique_ptr<const std::function<void(double)>>> observers_;
  std::atomic<const std::function<void(double)>*> durationObserver_{nullptr};
};

DataSource::DataSource(ConnectionString settings, DataSourceOptions options)
    : pool_(std::make_shared<Pool>(std::move(settings), options)) {}

DataSource::DataSource(std::string_view connectionString, DataSourceOptions options)
    : DataSource(ConnectionString::Parse(connectionString), options) {}

DataSource::~DataSource() = default;

awaitable<PooledConnection> DataSource::OpenConnectionAsync() {
  const auto executor = co_await asio::this_coro::executor;
  if (auto idle = OpenIdleConnection(executor)) co_return idle;
  co_return PooledConnection(pool_, co_await pool_->AcquireElsewhereAsync(executor));
}

PooledConnection DataSource::OpenIdleConnection(const asio::any_io_executor& executor) {
  auto connection = pool_->AcquireHere(executor);
  if (!connection) return {};
  return PooledConnection(pool_, std::move(connection));
}

const ConnectionString& DataSource::Settings() const { return pool_->Settings(); }
const DataSourceOptions& DataSource::Options() const { return pool_->Options(); }
PoolStatistics DataSource::Statistics() const { return pool_->Statistics(); }
void DataSource::RecordCommandDuration(std::chrono::steady_clock::duration duration) {
  pool_->RecordCommandDuration(duration);
}
void DataSource::ObserveCommandDurations(std::function<void(double)> observer) {
  pool_->ObserveCommandDurations(std::move(observer));
}

PooledConnection::PooledConnection(std::shared_ptr<DataSource::Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    // Gives back the connection already held before taking over the other lease, which is left
    // empty and releases nothing.
    Release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

PooledConnection::~PooledConnection() { Release(); }

void PooledConnection::Release() {
  // Return receives the connection by move, so a second Release, or the destructor after an early
  // one, does nothing.
  if (pool_ && connection_) pool_->Return(std::move(connection_));
  pool_.reset();
}

}  // namespace Platform::Pg

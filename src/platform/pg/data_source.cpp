#include "platform/pg/data_source.hpp"

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <mutex>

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
  explicit Waiter(asio::any_io_executor executor) : Signal(executor, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> Signal;
  std::unique_ptr<Connection> Granted;
  bool SlotGranted = false;
};

}  // namespace

class DataSource::Pool {
 public:
  Pool(ConnectionString settings, DataSourceOptions options) : settings_(std::move(settings)), options_(options) {}

  const ConnectionString& Settings() const { return settings_; }
  const DataSourceOptions& Options() const { return options_; }

  /// A connection moved to the caller's execution context, preferably one already there.
  awaitable<std::unique_ptr<Connection>> AcquireAsync() {
    const auto executor = co_await asio::this_coro::executor;
    std::unique_ptr<Connection> connection;
    std::shared_ptr<Waiter> waiter;
    std::vector<std::unique_ptr<Connection>> expired;
    bool create = false;
    {
      std::lock_guard lock(mutex_);
      TakeExpired(expired);
      if (!idle_.empty()) {
        connection = TakeIdleLocked(executor);
      } else if (total_ < settings_.MaximumPoolSize()) {
        ++total_;
        create = true;
      } else {
        waiter = std::make_shared<Waiter>(executor);
        waiters_.push_back(waiter);
      }
    }
    expired.clear();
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
    used_.fetch_add(1, std::memory_order_relaxed);
    co_return connection;
  }

  void Return(std::unique_ptr<Connection> connection) {
    std::shared_ptr<Waiter> woken;
    std::vector<std::unique_ptr<Connection>> closing;
    {
      std::lock_guard lock(mutex_);
      used_.fetch_sub(1, std::memory_order_relaxed);
      if (!connection->IsReusable()) {
        closing.push_back(std::move(connection));
        woken = GrantSlotLocked();
      } else if (!waiters_.empty()) {
        woken = PopWaiterLocked();
        woken->Granted = std::move(connection);
      } else {
        connection->IdleSince = std::chrono::steady_clock::now();
        idle_.push_back(std::move(connection));
      }
      TakeExpired(closing);
    }
    if (woken) woken->Signal.try_send(boost::system::error_code());
  }

  PoolStatistics Statistics() const {
    PoolStatistics statistics;
    {
      std::lock_guard lock(mutex_);
      statistics.Idle = static_cast<int>(idle_.size());
      statistics.Used = used_.load(std::memory_order_relaxed);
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

  void GiveUpSlot() {
    std::shared_ptr<Waiter> woken;
    {
      std::lock_guard lock(mutex_);
      woken = GrantSlotLocked();
    }
    if (woken) woken->Signal.try_send(boost::system::error_code());
  }

  /// A connection went away: its slot passes to the first waiter, if any.
  std::shared_ptr<Waiter> GrantSlotLocked() {
    --total_;
    if (waiters_.empty()) return nullptr;
    ++total_;
    auto waiter = PopWaiterLocked();
    waiter->SlotGranted = true;
    return waiter;
  }

  /// The most recently returned idle connection on `executor`'s context, or else the most recent one.
  std::unique_ptr<Connection> TakeIdleLocked(const asio::any_io_executor& executor) {
    auto found = std::find_if(idle_.rbegin(), idle_.rend(), [&](const auto& idle) { return idle->RunsOn(executor); });
    auto position = found == idle_.rend() ? std::prev(idle_.end()) : std::prev(found.base());
    auto connection = std::move(*position);
    idle_.erase(position);
    return connection;
  }

  std::shared_ptr<Waiter> PopWaiterLocked() {
    auto waiter = std::move(waiters_.front());
    waiters_.pop_front();
    return waiter;
  }

  void TakeExpired(std::vector<std::unique_ptr<Connection>>& expired) {
    auto lifetime = settings_.ConnectionIdleLifetime();
    auto now = std::chrono::steady_clock::now();
    // The front of the idle list has waited longest.
    while (!idle_.empty() && total_ > settings_.MinimumPoolSize() && now - idle_.front()->IdleSince >= lifetime) {
      expired.push_back(std::move(idle_.front()));
      idle_.pop_front();
      --total_;
    }
  }

  ConnectionString settings_;
  DataSourceOptions options_;
  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<Connection>> idle_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  int total_ = 0;
  // Counted outside the lock: a lease then takes the pool's lock once, a return once.
  std::atomic<int> used_{0};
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
  auto connection = co_await pool_->AcquireAsync();
  co_return PooledConnection(pool_, std::move(connection));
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
    Release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

PooledConnection::~PooledConnection() { Release(); }

void PooledConnection::Release() {
  if (pool_ && connection_) pool_->Return(std::move(connection_));
  pool_.reset();
}

}  // namespace Platform::Pg

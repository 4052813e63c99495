#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <deque>
#include <mutex>
#include <utility>

namespace Platform::Async {

/// A lock with one slot for coroutines: a coroutine that finds it taken is suspended (its thread goes
/// on running other work) and resumed on its own executor when the slot is handed to it, in arrival
/// order. The internal mutex guards only the slot and the queue for a few instructions; it is never
/// held across a suspension.
class AsyncLock {
 public:
  /// Holds the slot; releases it when destroyed, on every way out of the holder's scope.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (lock_ != nullptr) lock_->Release();
    }

   private:
    friend class AsyncLock;
    explicit Guard(AsyncLock& lock) noexcept : lock_(&lock) {}
    AsyncLock* lock_;
  };

  AsyncLock() = default;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;

  /// Waits, without a time limit, until the slot is free and takes it.
  boost::asio::awaitable<Guard> LockAsync();

 private:
  struct Waiter {
    boost::asio::any_io_executor Executor;
    boost::asio::any_completion_handler<void()> Resume;
  };

  bool TryTake();
  void Release();
  static void ResumeLater(Waiter waiter);

  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter> waiters_;
};

}  // namespace Platform::Async

#include "platform/async/async_lock.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace Platform::Async {

bool AsyncLock::TryTake() {
  std::lock_guard lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

void AsyncLock::ResumeLater(Waiter waiter) {
  boost::asio::post(waiter.Executor, [resume = std::move(waiter.Resume)]() mutable { std::move(resume)(); });
}

boost::asio::awaitable<AsyncLock::Guard> AsyncLock::LockAsync() {
  if (TryTake()) co_return Guard(*this);
  auto executor = co_await boost::asio::this_coro::executor;
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(
      [this, &executor](auto handler) {
        Waiter waiter{executor, std::move(handler)};
        std::unique_lock lock(mutex_);
        if (held_) {
          waiters_.push_back(std::move(waiter));
          return;
        }
        // Released between the first try and this point: take it, and resume through the executor.
        held_ = true;
        lock.unlock();
        ResumeLater(std::move(waiter));
      },
      boost::asio::use_awaitable);
  // A waiter is resumed holding the slot: Release handed it over without freeing it.
  co_return Guard(*this);
}

void AsyncLock::Release() {
  std::unique_lock lock(mutex_);
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  auto next = std::move(waiters_.front());
  waiters_.pop_front();
  lock.unlock();
  ResumeLater(std::move(next));
}

}  // namespace Platform::Async

#include "platform/async/async_lock.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Platform::Async::AsyncLock;

void RunOnThreads(asio::io_context& io, int threads) {
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) workers.emplace_back([&] { io.run(); });
  for (auto& worker : workers) worker.join();
}

TEST(AsyncLock, HoldersOnManyThreadsNeverOverlapAndEveryWaiterGetsItsTurn) {
  asio::io_context io;
  AsyncLock lock;
  int counter = 0;  // guarded by the lock alone
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  constexpr int kCoroutines = 400;
  for (int i = 0; i < kCoroutines; ++i) {
    asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
          auto guard = co_await lock.LockAsync();
          if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
          const int seen = counter;
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);  // let others run
          counter = seen + 1;
          inside.fetch_sub(1);
        },
        asio::detached);
  }
  RunOnThreads(io, 4);
  EXPECT_EQ(counter, kCoroutines);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(AsyncLock, AWaiterLeavesItsThreadFreeAndAFailingHolderReleasesTheSlot) {
  asio::io_context io;  // one thread: a blocking wait would stall everything below
  AsyncLock lock;
  std::vector<std::string> events;
  asio::co_spawn(
      io,
      [&]() -> awaitable<void> {
        auto guard = co_await lock.LockAsync();
        asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(20));
        co_await timer.async_wait(asio::use_awaitable);
        events.push_back("holder fails");
        throw std::runtime_error("holder failed");
      },
      [](std::exception_ptr) {});
  asio::co_spawn(
      io,
      [&]() -> awaitable<void> {
        auto guard = co_await lock.LockAsync();
        events.push_back("waiter holds");
      },
      asio::detached);
  asio::post(io, [&] { events.push_back("other work"); });
  io.run();
  EXPECT_EQ(events, (std::vector<std::string>{"other work", "holder fails", "waiter holds"}));
}

}  // namespace

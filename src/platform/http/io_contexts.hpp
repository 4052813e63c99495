#pragma once

#include <boost/asio/io_context.hpp>
#include <atomic>
#include <cstddef>
#include <deque>

namespace Platform::Http {

/// The I/O contexts of a server, one per I/O thread and each run by that thread alone, so that a
/// connection and everything its requests wait for stay on one thread. Whatever is bound to one of them
/// (sockets, timers, pooled database connections) must be gone before they are.
class IoContexts {
 public:
  /// `count` contexts; 0 means one per core.
  explicit IoContexts(std::size_t count = 0);
  IoContexts(const IoContexts&) = delete;
  IoContexts& operator=(const IoContexts&) = delete;

  std::size_t Size() const { return contexts_.size(); }
  boost::asio::io_context& operator[](std::size_t index) { return contexts_[index]; }
  auto begin() { return contexts_.begin(); }
  auto end() { return contexts_.end(); }
  /// The context of the next connection: they take turns.
  boost::asio::io_context& Next();

 private:
  std::deque<boost::asio::io_context> contexts_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace Platform::Http

/*
 * Lets synchronous tests call coroutines by driving an io_context on the calling thread until it
 * has no work left. One overload hands back a result, the other serves coroutines without one.
 */
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <optional>

namespace Tests {

/// Runs one coroutine to completion on the given context and returns its value or rethrows.
template <typename T>
T RunAsync(boost::asio::io_context& io, boost::asio::awaitable<T> task) {
  std::exception_ptr failure;
  std::optional<T> value;
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr error, T result) {
    failure = error;
    // On failure the result carries no meaning, so only the exception is kept.
    if (!error) value.emplace(std::move(result));
  });
  // A context that ran out of work stays stopped, and run would return at once; restart allows
  // repeated calls on one context.
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
  return std::move(*value);
}

inline void RunAsync(boost::asio::io_context& io, boost::asio::awaitable<void> task) {
  std::exception_ptr failure;
  boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr error) { failure = error; });
  io.restart();
  io.run();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Tests

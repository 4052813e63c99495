#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/handler.hpp"
#include "platform/http/io_contexts.hpp"

namespace Platform::Metrics {
class MetricRegistry;
}

namespace Platform::Http {

namespace detail {
struct ServerState;
}

/// Called with the request (null for a failure outside any request) and the error that escaped it.
using ErrorCallback = std::function<void(const Request* request, std::exception_ptr error)>;

struct ServerOptions {
  /// Semicolon-separated http URLs to listen on (see `ParseListenUrls`).
  std::string urls = "http://localhost:5000";
  /// Larger bodies fail to read with `BadHttpRequestException` 413.
  std::uint64_t maxRequestBodySize = 30'000'000;
  /// Request line and headers together (an 8 KB request line plus 32 KB of headers); larger ones are
  /// answered 431 and the connection closed.
  std::uint32_t maxRequestHeadersSize = 40 * 1024;
  /// More header fields are answered 431 and the connection closed.
  std::size_t maxRequestHeaderCount = 100;
  /// Body bytes held in memory by all requests together; a body that would go beyond fails to read with
  /// `BadHttpRequestException` 503. Bodies that no handler reads are read past, never held.
  std::uint64_t maxBufferedRequestBodyBytes = 512ull * 1024 * 1024;
  /// Once the grace period has passed, a body must keep arriving at this average rate (bytes per second,
  /// counted from the end of the grace period); for a slower one the connection is closed (its read fails
  /// with `ConnectionAbortedException`, as for the body read time-out). 0: no minimum.
  std::uint64_t minRequestBodyDataRate = 240;
  std::chrono::milliseconds minRequestBodyDataRateGracePeriod = std::chrono::seconds(5);
  /// From the first byte of a request to the end of its headers.
  std::chrono::milliseconds requestHeadersTimeout = std::chrono::seconds(30);
  /// Idle time allowed between requests on a kept-alive connection (and before the first one).
  std::chrono::milliseconds keepAliveTimeout = std::chrono::seconds(130);
  /// Longest wait for the next bytes of a request body.
  std::chrono::milliseconds bodyReadTimeout = std::chrono::seconds(30);
  /// Longest time a response may take to be written.
  std::chrono::milliseconds writeTimeout = std::chrono::seconds(30);
  /// How long requests in flight may run on after the stop before their connections are closed.
  std::chrono::milliseconds shutdownTimeout = std::chrono::seconds(30);
  /// The development error handling: an error escaping the pipeline is answered with a plain-text
  /// description of it (otherwise with an empty body).
  bool developmentErrors = false;
  /// Stop on SIGINT and SIGTERM.
  bool handleStopSignals = true;
  /// Called once, on an I/O thread, when every address listens, with the addresses as URLs (real ports).
  std::function<void(const std::vector<std::string>& addresses)> onStarted;
  /// Errors that escaped the pipeline (answered 500 or their own status) and unexpected session failures.
  ErrorCallback onError;
  /// When set, every request is measured in http_server_request_duration_seconds.
  Metrics::MetricRegistry* metrics = nullptr;
};

/// An HTTP/1.1 server: one I/O thread per I/O context, connections taking turns among the contexts; one
/// coroutine per connection, keep-alive, chunked bodies read on demand. An error escaping `pipeline` is answered 500 (a `BadHttpRequestException`: its
/// status); a request whose connection is gone gets no answer.
class Server {
 public:
  /// Serves on `contexts`, which must outlive the server; each is run by a thread of the server's own,
  /// started by `Start`, and other work on them (database connections) runs on those threads too.
  Server(IoContexts& contexts, ServerOptions options, Handler pipeline);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  /// Stops and waits if still running.
  ~Server();

  /// Binds every address and starts the I/O threads; returns the addresses as URLs with their real ports.
  /// Throws `FormatException` for a bad "urls" value and `IOException` when an address cannot be bound.
  std::vector<std::string> Start();
  /// Blocks until the server has stopped.
  void Wait();
  /// `Start`, then `Wait`.
  void Run();
  /// Stops accepting, closes idle connections, lets requests in flight finish within the shut-down time-out,
  /// then closes the rest. Thread-safe, returns at once; repeated calls do nothing more.
  void Stop();

  /// Open connections, for tests and diagnostics.
  std::size_t ConnectionCount() const;

 private:
  std::unique_ptr<detail::ServerState> state_;
};

}  // namespace Platform::Http

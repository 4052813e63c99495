#include "platform/http/server.hpp"

#include <fmt/format.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "platform/errors/exceptions.hpp"
#include "platform/http/http_exceptions.hpp"
#include "platform/http/listen_address.hpp"
#include "platform/http/request_metrics.hpp"
#include "platform/text/text_case.hpp"

namespace Platform::Http {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;

namespace {

constexpr auto kTuple = net::as_tuple(net::use_awaitable);
constexpr std::size_t kReadChunk = 8192;
constexpr std::size_t kLingerBytes = 1 << 20;
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr auto kHardStopGrace = std::chrono::seconds(2);
constexpr auto kShutdownPoll = std::chrono::milliseconds(10);
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);

// 13 characters of base 32, unique for the process: short enough for every log line of a connection.
std::string NewConnectionId() {
  static std::atomic<std::uint64_t> last{
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
  auto id = ++last;
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string text(13, '0');
  for (int i = 12; i >= 0; --i, id >>= 5) text[static_cast<std::size_t>(i)] = kDigits[id & 31];
  return text;
}

bool IsParseError(const beast::error_code& error) {
  return error.category() == beast_http::make_error_code(beast_http::error::bad_target).category() &&
         error != beast_http::error::end_of_stream && error != beast_http::error::partial_message;
}

std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return DescribeException(exception);
  } catch (...) {
    return "Unknown exception";
  }
}

unsigned StatusOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BadHttpRequestException& exception) {
    return exception.StatusCode();
  } catch (...) {
    return 500;
  }
}

class Session;

}  // namespace

namespace detail {

struct ServerState {
  ServerState(net::io_context& ioContext, ServerOptions serverOptions, Handler handler)
      : options(std::move(serverOptions)),
        pipeline(std::move(handler)),
        threadCount(options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency())),
        io(ioContext) {
    if (options.metrics != nullptr) metrics.emplace(*options.metrics);
  }

  void Report(const Request* request, const std::exception_ptr& error) const {
    if (!options.onError) return;
    try {
      options.onError(request, error);
    } catch (...) {
      // A failing error callback must not take the connection or the I/O thread down with it.
    }
  }

  Response ErrorResponse(const std::exception_ptr& error) const {
    const auto status = StatusOf(error);
    if (!options.developmentErrors) return Response(static_cast<beast_http::status>(status));
    return Response::WithBody(static_cast<beast_http::status>(status), Describe(error) + "\n",
                              "text/plain; charset=utf-8");
  }

  void Register(const std::shared_ptr<Session>& session);
  void Unregister(Session* session);
  std::size_t ConnectionCount() const {
    std::lock_guard lock(sessionsMutex);
    return sessions.size();
  }
  template <class Action>
  void ForEachSession(Action action);

  std::vector<std::string> Bind(const ListenAddress& address);
  std::uint16_t BindOne(const tcp::endpoint& endpoint, const std::string& url, bool required);
  void BeginStop();
  net::awaitable<void> AcceptAsync(tcp::acceptor& acceptor);
  net::awaitable<void> ShutdownAsync();

  ServerOptions options;
  Handler pipeline;
  std::size_t threadCount;
  net::io_context& io;
  std::optional<RequestMetrics> metrics;
  std::vector<tcp::acceptor> acceptors;
  std::optional<net::signal_set> signals;
  std::vector<std::thread> threads;
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  mutable std::mutex sessionsMutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
};

}  // namespace detail

namespace {

/// One connection: reads requests one after another, runs each through the pipeline, writes the answer.
class Session final : public BodySource, public std::enable_shared_from_this<Session> {
 public:
  Session(detail::ServerState& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), connectionId_(NewConnectionId()) {}

  net::any_io_executor Executor() { return stream_.get_executor(); }

  net::awaitable<void> RunAsync() {
    auto self = shared_from_this();
    server_.Register(self);
    try {
      co_await ServeAsync();
    } catch (...) {
      server_.Report(nullptr, std::current_exception());
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
    server_.Unregister(this);
  }

  net::awaitable<void> ReadBodyAsync() override {
    auto& parser = *parser_;
    if (parser.is_done()) co_return;
    const auto limit = server_.options.maxRequestBodySize;
    if (const auto length = parser.content_length(); length && *length > limit) {
      throw BadHttpRequestException(BodyTooLarge(), 413);
    }
    if (ExpectsContinue() && !continueSent_) {
      continueSent_ = true;
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(server_.options.writeTimeout);
      const auto [error, written] = co_await net::async_write(stream_, net::buffer(kContinue), kTuple);
      if (error) AbortBodyRead(error);
    }
    parser.body_limit(limit);
    while (!parser.is_done()) {
      stream_.expires_after(server_.options.bodyReadTimeout);
      const auto [error, read] = co_await beast_http::async_read_some(stream_, buffer_, parser, kTuple);
      if (!error) continue;
      bodyFailed_ = true;
      if (error == beast_http::error::body_limit) throw BadHttpRequestException(BodyTooLarge(), 413);
      if (IsParseError(error)) throw BadHttpRequestException("Bad request body: " + error.message() + ".", 400);
      AbortBodyRead(error);
    }
  }

  /// On the session's executor: ends a connection that waits for its next request.
  void CloseIfIdle() {
    if (idle_) stream_.cancel();
  }

  /// On the session's executor: gives up on the connection, also mid-request.
  void CloseNow() {
    if (current_ != nullptr) current_->Abort();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  std::string BodyTooLarge() const {
    return fmt::format("Request body too large. The max request body size is {} bytes.",
                       server_.options.maxRequestBodySize);
  }

  [[noreturn]] void AbortBodyRead(const beast::error_code& error) {
    bodyFailed_ = true;
    current_->Abort();
    throw ConnectionAbortedException(error == beast::error::timeout
                                         ? "Reading the request body timed out."
                                         : "The connection was closed while the request body was being read.");
  }

  bool ExpectsContinue() const {
    const auto& message = parser_->get();
    const auto expect = message.find(beast_http::field::expect);
    return message.version() >= 11 && expect != message.end() && Text::EqualsIgnoreAsciiCase(expect->value(), "100-continue");
  }

  // HTTP/1.1 requires exactly one Host header; HTTP/1.0 allows none.
  bool HasValidHost() const {
    const auto& message = parser_->get();
    const auto hosts = message.count(beast_http::field::host);
    return hosts == 1 || (hosts == 0 && message.version() < 11);
  }

  // Whether the unread rest of the body can be read and dropped so that the connection serves on.
  bool BodyCanBeDrained() const {
    if (parser_->is_done()) return true;
    if (bodyFailed_ || (ExpectsContinue() && !continueSent_)) return false;
    const auto length = parser_->content_length();
    return !length || *length <= server_.options.maxRequestBodySize;
  }

  // Waits for the first byte of the next request; false when the connection is over.
  net::awaitable<bool> WaitForRequestAsync() {
    if (buffer_.size() > 0) co_return true;
    idle_ = true;
    stream_.expires_after(server_.options.keepAliveTimeout);
    const auto [error, read] = co_await stream_.async_read_some(buffer_.prepare(kReadChunk), kTuple);
    idle_ = false;
    if (error) co_return false;
    buffer_.commit(read);
    co_return true;
  }

  net::awaitable<void> ServeAsync() {
    for (;;) {
      if (server_.stopping.load(std::memory_order_acquire)) co_return;
      if (!co_await WaitForRequestAsync()) co_return;
      parser_.emplace();
      parser_->header_limit(server_.options.maxRequestHeadersSize);
      parser_->body_limit(boost::none);  // the limit applies when the body is read
      auto error = ParseBufferedHeader();
      if (!error && !parser_->is_header_done()) {
        stream_.expires_after(server_.options.requestHeadersTimeout);
        std::tie(error, std::ignore) = co_await beast_http::async_read_header(stream_, buffer_, *parser_, kTuple);
      }
      if (error) {
        if (IsParseError(error)) co_await RefuseAsync(error == beast_http::error::header_limit ? 431 : 400);
        co_return;
      }
      if (!HasValidHost()) {
        co_await RefuseAsync(400);
        co_return;
      }
      if (!co_await ServeRequestAsync()) co_return;
    }
  }

  // Most headers arrive whole in one read: parsing them here saves a round through the scheduler.
  beast::error_code ParseBufferedHeader() {
    beast::error_code error;
    while (!parser_->is_header_done() && buffer_.size() > 0) {
      buffer_.consume(parser_->put(buffer_.data(), error));
      if (error == beast_http::error::need_more) return {};
      if (error) return error;
    }
    return error;
  }

  // One request from its header on; false when the connection must end.
  net::awaitable<bool> ServeRequestAsync() {
    const auto start = std::chrono::steady_clock::now();
    Request request(parser_->get(), *this, connectionId_);
    current_ = &request;
    continueSent_ = false;
    bodyFailed_ = false;
    auto response = co_await InvokeAsync(request);
    current_ = nullptr;
    if (request.IsAborted()) co_return false;
    const bool keepAlive =
        request.RawMessage().keep_alive() && !server_.stopping.load(std::memory_order_acquire) && BodyCanBeDrained();
    Finish(response, request, keepAlive);
    stream_.expires_after(server_.options.writeTimeout);
    const auto [error, written] = co_await beast_http::async_write(stream_, response.Message(), kTuple);
    if (server_.metrics) {
      server_.metrics->Record(request.Method(), response.StatusCode(), request.RouteTemplate(),
                              std::chrono::steady_clock::now() - start);
    }
    if (error) co_return false;
    if (!keepAlive) {
      if (!parser_->is_done()) co_await LingerAsync();
      co_return false;
    }
    co_return co_await DrainBodyAsync(request);
  }

  net::awaitable<Response> InvokeAsync(Request& request) {
    std::exception_ptr error;
    try {
      co_return co_await server_.pipeline(request);
    } catch (...) {
      error = std::current_exception();
    }
    if (request.IsAborted()) co_return Response(beast_http::status::internal_server_error);
    server_.Report(&request, error);
    co_return server_.ErrorResponse(error);
  }

  net::awaitable<bool> DrainBodyAsync(Request& request) {
    if (parser_->is_done()) co_return true;
    current_ = &request;
    try {
      co_await ReadBodyAsync();
    } catch (const std::exception&) {
      current_ = nullptr;
      co_return false;
    }
    current_ = nullptr;
    co_return true;
  }

  void Finish(Response& response, Request& request, bool keepAlive) {
    auto& message = response.Message();
    message.version(request.Version() == 10 ? 10 : 11);
    for (const auto& field : request.ResponseHeaders()) message.insert(field.name_string(), field.value());
    message.keep_alive(keepAlive);
    message.prepare_payload();
  }

  // Answers a request the server could not parse, then closes.
  net::awaitable<void> RefuseAsync(unsigned status) {
    beast_http::response<beast_http::empty_body> response(static_cast<beast_http::status>(status), 11);
    response.keep_alive(false);
    response.prepare_payload();
    stream_.expires_after(server_.options.writeTimeout);
    const auto [error, written] = co_await beast_http::async_write(stream_, response, kTuple);
    if (!error) co_await LingerAsync();
  }

  // Reads and drops what the client still sends, for a moment, so that closing with unread data does not
  // reset the connection before the client has read the answer.
  net::awaitable<void> LingerAsync() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    std::array<char, kReadChunk> scratch;
    for (std::size_t total = 0; total < kLingerBytes;) {
      const auto [error, read] = co_await stream_.async_read_some(net::buffer(scratch), kTuple);
      if (error) co_return;
      total += read;
    }
  }

  detail::ServerState& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<beast_http::request_parser<beast_http::string_body>> parser_;
  std::string connectionId_;
  Request* current_ = nullptr;
  bool idle_ = false;
  bool continueSent_ = false;
  bool bodyFailed_ = false;
};

}  // namespace

namespace detail {

void ServerState::Register(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(sessionsMutex);
  sessions.emplace(session.get(), session);
}

void ServerState::Unregister(Session* session) {
  std::lock_guard lock(sessionsMutex);
  sessions.erase(session);
}

template <class Action>
void ServerState::ForEachSession(Action action) {
  std::vector<std::shared_ptr<Session>> alive;
  {
    std::lock_guard lock(sessionsMutex);
    for (const auto& [pointer, weak] : sessions) {
      if (auto session = weak.lock()) alive.push_back(std::move(session));
    }
  }
  for (auto& session : alive) {
    net::post(session->Executor(), [session, action] { action(*session); });
  }
}

std::uint16_t ServerState::BindOne(const tcp::endpoint& endpoint, const std::string& url, bool required) {
  tcp::acceptor acceptor(io);
  beast::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error && endpoint.address().is_v6()) {
    // The IPv6 wildcard serves IPv4 clients too.
    acceptor.set_option(net::ip::v6_only(!endpoint.address().is_unspecified()), error);
  }
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    if (!required && error != net::error::address_in_use) return 0;
    throw IOException(fmt::format("Failed to bind to address {}: {}.", url, error.message()));
  }
  const auto port = acceptor.local_endpoint().port();
  acceptors.push_back(std::move(acceptor));
  return port;
}

std::vector<std::string> ServerState::Bind(const ListenAddress& address) {
  const auto url = fmt::format("http://{}:{}", address.host, address.port);
  if (Text::EqualsIgnoreAsciiCase(address.host, "localhost")) {
    const auto port = BindOne({net::ip::address_v4::loopback(), address.port}, url, true);
    BindOne({net::ip::address_v6::loopback(), port}, url, false);
    return {fmt::format("http://localhost:{}", port)};
  }
  beast::error_code error;
  const auto ip = net::ip::make_address(address.host, error);
  if (error) {
    // A host name other than localhost cannot be resolved to one interface, so it listens on all of them.
    const auto port = BindOne({net::ip::address_v6::any(), address.port}, url, false);
    if (port != 0) return {fmt::format("http://[::]:{}", port)};
    return {fmt::format("http://0.0.0.0:{}", BindOne({net::ip::address_v4::any(), address.port}, url, true))};
  }
  const auto port = BindOne({ip, address.port}, url, true);
  return {ip.is_v6() ? fmt::format("http://[{}]:{}", ip.to_string(), port)
                     : fmt::format("http://{}:{}", ip.to_string(), port)};
}

net::awaitable<void> ServerState::AcceptAsync(tcp::acceptor& acceptor) {
  net::steady_timer retry(io);
  for (;;) {
    tcp::socket socket(net::make_strand(io));
    const auto [error] = co_await acceptor.async_accept(socket, kTuple);
    if (stopping.load(std::memory_order_acquire) || !acceptor.is_open()) co_return;
    if (error) {
      // Out of descriptors and the like: wait instead of spinning.
      retry.expires_after(kAcceptRetryDelay);
      co_await retry.async_wait(kTuple);
      continue;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(*this, std::move(socket));
    net::co_spawn(session->Executor(), session->RunAsync(), [this](const std::exception_ptr& failure) {
      if (failure) Report(nullptr, failure);
    });
  }
}

void ServerState::BeginStop() {
  if (stopping.exchange(true)) return;
  beast::error_code ignored;
  for (auto& acceptor : acceptors) acceptor.close(ignored);
  if (signals) signals->cancel(ignored);
  ForEachSession([](Session& session) { session.CloseIfIdle(); });
  net::co_spawn(io, ShutdownAsync(), net::detached);
}

net::awaitable<void> ServerState::ShutdownAsync() {
  net::steady_timer timer(io);
  const auto waitUntil = [&](std::chrono::steady_clock::time_point deadline) -> net::awaitable<void> {
    while (ConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline) {
      timer.expires_after(kShutdownPoll);
      co_await timer.async_wait(kTuple);
    }
  };
  co_await waitUntil(std::chrono::steady_clock::now() + options.shutdownTimeout);
  if (ConnectionCount() == 0) co_return;
  ForEachSession([](Session& session) { session.CloseNow(); });
  co_await waitUntil(std::chrono::steady_clock::now() + kHardStopGrace);
  // Requests still suspended on something other than their connection: leave them behind.
  if (ConnectionCount() > 0) io.stop();
}

}  // namespace detail

Server::Server(net::io_context& io, ServerOptions options, Handler pipeline)
    : state_(std::make_unique<detail::ServerState>(io, std::move(options), std::move(pipeline))) {}

Server::~Server() {
  Stop();
  Wait();
}

std::vector<std::string> Server::Start() {
  auto& state = *state_;
  if (state.started.exchange(true)) throw InvalidOperationException("The server has already been started.");
  auto addresses = ParseListenUrls(state.options.urls);
  if (addresses.empty()) addresses = ParseListenUrls("http://localhost:5000");
  std::vector<std::string> urls;
  for (const auto& address : addresses) {
    for (auto& url : state.Bind(address)) urls.push_back(std::move(url));
  }
  if (state.options.handleStopSignals) {
    state.signals.emplace(state.io, SIGINT, SIGTERM);
    state.signals->async_wait([&state](const beast::error_code& error, int) {
      if (!error) state.BeginStop();
    });
  }
  for (auto& acceptor : state.acceptors) net::co_spawn(state.io, state.AcceptAsync(acceptor), net::detached);
  if (state.options.onStarted) {
    net::post(state.io, [&state, urls] { state.options.onStarted(urls); });
  }
  for (std::size_t i = 0; i < state.threadCount; ++i) {
    state.threads.emplace_back([&state] {
      for (;;) {
        try {
          state.io.run();
          return;
        } catch (...) {
          state.Report(nullptr, std::current_exception());
        }
      }
    });
  }
  return urls;
}

void Server::Wait() {
  for (auto& thread : state_->threads) {
    if (thread.joinable()) thread.join();
  }
}

void Server::Run() {
  Start();
  Wait();
}

void Server::Stop() {
  auto& state = *state_;
  if (!state.started.load()) return;
  net::post(state.io, [&state] { state.BeginStop(); });
}

std::size_t Server::ConnectionCount() const { return state_->ConnectionCount(); }

}  // namespace Platform::Http

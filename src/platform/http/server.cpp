#include "platform/http/server.hpp"

#include <fmt/format.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <ctime>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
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
#include "platform/text/value_text.hpp"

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
constexpr std::size_t kLargeBlockBytes = 256 * 1024;

// 13 characters of base 32, unique for the process: short enough for every log line of a connection.
std::string NewConnectionId() {
  // Starting from the clock instead of 0 makes it unlikely that two runs of the process hand out
  // the same ids; the atomic increment keeps them distinct across threads.
  static std::atomic<std::uint64_t> last{
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count())};
  auto id = ++last;
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string text(13, '0');
  // Fills from the right, five bits per digit. Thirteen digits hold 65 bits, so a 64-bit id is
  // never cut off; 33, for example, is 1 * 32 + 1 and becomes eleven zeros followed by "11".
  for (int i = 12; i >= 0; --i, id >>= 5) text[static_cast<std::size_t>(i)] = kDigits[id & 31];
  return text;
}

// The IMF-fixdate of the current second, made once per second and thread.
std::string_view HttpDate() {
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  thread_local std::time_t second = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    text = fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[static_cast<std::size_t>(utc.tm_wday)],
                       utc.tm_mday, kMonths[static_cast<std::size_t>(utc.tm_mon)], utc.tm_year + 1900, utc.tm_hour,
                       utc.tm_min, utc.tm_sec);
    second = now;
  }
  return text;
}

// origin-form ("/path?query"), absolute-form ("http://host/path") or "*" for OPTIONS; never a fragment.
bool IsValidTarget(std::string_view target, beast_http::verb verb) {
  if (target.find('#') != std::string_view::npos) return false;
  if (target.starts_with('/')) return true;
  if (target == "*") return verb == beast_http::verb::options;
  return IsAbsoluteFormTarget(target);
}

// True when the peer sent something malformed or over a parser limit, which deserves an answer.
// Socket errors and timeouts belong to other categories, and the two excluded codes mean that the
// peer closed before or within a message, so nobody waits for a reply.
bool IsParseError(const beast::error_code& error) {
  return error.category() == beast_http::make_error_code(beast_http::error::bad_target).category() &&
         error != beast_http::error::end_of_stream && error != beast_http::error::partial_message;
}

// Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not be null,
// here and in StatusOf.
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
  ServerState(IoContexts& ioContexts, ServerOptions serverOptions, Handler handler)
      : options(std::move(serverOptions)), pipeline(std::move(handler)), contexts(ioContexts), io(ioContexts[0]) {
    if (options.metrics != nullptr) metrics.emplace(*options.metrics);
  }

  // Sessions on different strands can get here at the same time, so the callback must tolerate
  // concurrent calls when more than one I/O thread runs.
  void Report(const Request* request, const std::exception_ptr& error) const {
    if (!options.onError) return;
    try {
      options.onError(request, error);
    } catch (...) {
      // A failing error callback must not take the connection or the I/O thread down with it.
    }
  }

  // The status is the same in both modes; the exception's text reaches the client only with
  // developmentErrors on.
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

  /// Counts `bytes` more of request bodies held in memory; false (and nothing counted) over the bound.
  bool ReserveBodyBytes(std::uint64_t bytes) {
    if (bufferedBodyBytes.fetch_add(bytes) + bytes <= options.maxBufferedRequestBodyBytes) return true;
    bufferedBodyBytes.fetch_sub(bytes);
    return false;
  }
  void ReleaseBodyBytes(std::uint64_t bytes) { bufferedBodyBytes.fetch_sub(bytes); }

  std::vector<std::string> Bind(const ListenAddress& address);
  std::uint16_t BindOne(const tcp::endpoint& endpoint, const std::string& url, bool required);
  void BeginStop();
  net::awaitable<void> AcceptAsync(tcp::acceptor& acceptor);
  void Serve(tcp::socket socket);
  net::awaitable<void> ShutdownAsync();

  ServerOptions options;
  Handler pipeline;
  IoContexts& contexts;
  // The first context: signals, the start callback and the shut-down run there.
  net::io_context& io;
  // Accepting runs on a thread of its own, so that request work never delays it.
  net::io_context acceptIo{1};
  // Keep the I/O threads running while no connection is open, until the stop.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> ioWork;
  std::optional<RequestMetrics> metrics;
  std::vector<tcp::acceptor> acceptors;
  std::optional<net::signal_set> signals;
  std::vector<std::thread> threads;
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  mutable std::mutex sessionsMutex;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::atomic<std::uint64_t> bufferedBodyBytes{0};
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
    ReleaseBody();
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
    HoldBodyBytes(parser.content_length().value_or(0));
    const BodyClock clock(server_.options);
    while (!parser.is_done()) {
      stream_.expires_at(clock.NextDeadline(parser.get().body().size()));
      const auto [error, read] = co_await beast_http::async_read_some(stream_, buffer_, parser, kTuple);
      if (!error) {
        HoldBodyBytes(parser.get().body().size());
        continue;
      }
      bodyFailed_ = true;
      if (error == beast_http::error::body_limit) throw BadHttpRequestException(BodyTooLarge(), 413);
      if (IsParseError(error)) throw BadHttpRequestException("Bad request body: " + error.message() + ".", 400);
      AbortBodyRead(error, clock.TooSlow(parser.get().body().size()));
    }
  }

  /// On the session's executor: ends a connection that waits for its next request.
  void CloseIfIdle() {
    // Cancelling completes the pending read with an error, so WaitForRequestAsync returns false
    // and the session ends normally. A session busy with a request is left alone; it checks the
    // stopping flag itself.
    if (idle_) stream_.cancel();
  }

  /// On the session's executor: gives up on the connection, also mid-request.
  void CloseNow() {
    // Marking the request first makes InvokeAsync and ServeRequestAsync drop its outcome instead
    // of reporting it or writing to the closed socket.
    if (current_ != nullptr) current_->Abort();
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  // When a body must have moved on: its read time-out from now, or, once the grace period is over, the
  // moment its average rate since then would fall below the minimum.
  class BodyClock {
   public:
    explicit BodyClock(const ServerOptions& options)
        : options_(options), rateFrom_(std::chrono::steady_clock::now() + options.minRequestBodyDataRateGracePeriod) {}

    std::chrono::steady_clock::time_point NextDeadline(std::uint64_t received) const {
      const auto idle = std::chrono::steady_clock::now() + options_.bodyReadTimeout;
      if (options_.minRequestBodyDataRate == 0) return idle;
      return std::min(idle, RateDeadline(received));
    }
    bool TooSlow(std::uint64_t received) const {
      return options_.minRequestBodyDataRate != 0 && std::chrono::steady_clock::now() >= RateDeadline(received);
    }

   private:
    std::chrono::steady_clock::time_point RateDeadline(std::uint64_t received) const {
      const auto allowance = std::chrono::duration<double>(static_cast<double>(received + 1) /
                                                           static_cast<double>(options_.minRequestBodyDataRate));
      return rateFrom_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(allowance);
    }
    const ServerOptions& options_;
    std::chrono::steady_clock::time_point rateFrom_;
  };

  // Counts the body as held up to `bytes`; over the server's bound the request fails with 503.
  void HoldBodyBytes(std::uint64_t bytes) {
    if (bytes <= heldBodyBytes_) return;
    if (!server_.ReserveBodyBytes(bytes - heldBodyBytes_)) {
      bodyFailed_ = true;
      throw BadHttpRequestException("The server holds too many request bodies; try again later.", 503);
    }
    heldBodyBytes_ = bytes;
  }

  void ReleaseBody() {
    server_.ReleaseBodyBytes(heldBodyBytes_);
    heldBodyBytes_ = 0;
  }

  std::string BodyTooLarge() const {
    return fmt::format("Request body too large. The max request body size is {} bytes.",
                       server_.options.maxRequestBodySize);
  }

  [[noreturn]] void AbortBodyRead(const beast::error_code& error, bool tooSlow = false) {
    bodyFailed_ = true;
    current_->Abort();
    if (error != beast::error::timeout) {
      throw ConnectionAbortedException("The connection was closed while the request body was being read.");
    }
    throw ConnectionAbortedException(tooSlow ? "Reading the request body timed out due to data arriving too slowly."
                                             : "Reading the request body timed out.");
  }

  bool ExpectsContinue() const {
    const auto& message = parser_->get();
    const auto expect = message.find(beast_http::field::expect);
    // Versions are encoded as major * 10 + minor, so 11 is HTTP/1.1; an Expect header from a 1.0
    // client is ignored.
    return message.version() >= 11 && expect != message.end() && Text::EqualsIgnoreAsciiCase(expect->value(), "100-continue");
  }

  // HTTP/1.1 requires exactly one Host header; HTTP/1.0 allows none.
  bool HasValidHost() const {
    const auto& message = parser_->get();
    const auto hosts = message.count(beast_http::field::host);
    return hosts == 1 || (hosts == 0 && message.version() < 11);
  }

  // A body whose length two servers could read two ways (a last coding other than chunked, chunked in
  // HTTP/1.0) would let a request hide inside another: such a request is refused and the connection closed.
  bool HasSafeFraming() const {
    const auto& message = parser_->get();
    const auto [first, last] = message.equal_range(beast_http::field::transfer_encoding);
    if (first == last) return true;
    if (message.version() < 11 || !parser_->chunked()) return false;
    const std::string_view lastField = std::prev(last)->value();
    const auto lastCoding = Text::Trim(lastField.substr(lastField.rfind(',') + 1), kOptionalWhiteSpace);
    return Text::EqualsIgnoreAsciiCase(lastCoding, "chunked");  // no parameters either
  }

  // Why a parsed header is refused (with the connection), or 0 when it is served.
  unsigned RefusalOf() const {
    const auto& message = parser_->get();
    if (static_cast<std::size_t>(std::distance(message.begin(), message.end())) > server_.options.maxRequestHeaderCount) {
      return 431;
    }
    if (!HasValidHost() || !HasSafeFraming() || !IsValidTarget(message.target(), message.method())) return 400;
    return 0;
  }

  // Whether the unread rest of the body can be read and dropped so that the connection serves on.
  bool BodyCanBeDrained() const {
    if (parser_->is_done()) return true;
    // A client still waiting for 100 Continue may or may not send its body after a final answer,
    // so the start of the next request could not be told apart.
    if (bodyFailed_ || (ExpectsContinue() && !continueSent_)) return false;
    const auto length = parser_->content_length();
    return !length || *length <= server_.options.maxRequestBodySize;
  }

  // Waits for the first byte of the next request; false when the connection is over.
  // Empty lines before a request line (a client's CRLF after a body, say) are skipped.
  net::awaitable<bool> WaitForRequestAsync() {
    SkipEmptyLines();
    if (buffer_.size() > 0) co_return true;
    idle_ = true;
    stream_.expires_after(server_.options.keepAliveTimeout);
    while (buffer_.size() == 0) {
      const auto [error, read] = co_await stream_.async_read_some(buffer_.prepare(kReadChunk), kTuple);
      if (error) {
        idle_ = false;
        co_return false;
      }
      buffer_.commit(read);
      SkipEmptyLines();
    }
    idle_ = false;
    co_return true;
  }

  void SkipEmptyLines() {
    for (;;) {
      const auto* data = static_cast<const char*>(buffer_.data().data());
      if (buffer_.size() < 2 || data[0] != '\r' || data[1] != '\n') return;
      buffer_.consume(2);
    }
  }

  net::awaitable<void> ServeAsync() {
    for (;;) {
      if (server_.stopping.load(std::memory_order_acquire)) co_return;
      if (!co_await WaitForRequestAsync()) co_return;
      ReleaseBody();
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
      if (const auto refusal = RefusalOf(); refusal != 0) {
        co_await RefuseAsync(refusal);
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
      // An incomplete header is no failure: the unparsed bytes stay in buffer_, and the caller
      // goes on with async_read_header.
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
    // These flags describe one request's body. A stale continueSent_ would keep the next client
    // waiting for its 100 Continue.
    continueSent_ = false;
    bodyFailed_ = false;
    auto response = co_await InvokeAsync(request);
    current_ = nullptr;
    if (request.IsAborted()) co_return false;
    // Decided after the pipeline, which may have read the body or failed on it, and before the
    // write, because the response headers must announce whether the connection stays open.
    const bool keepAlive =
        request.RawMessage().keep_alive() && !server_.stopping.load(std::memory_order_acquire) && BodyCanBeDrained();
    Finish(response, request, keepAlive);
    stream_.expires_after(server_.options.writeTimeout);
    const auto [error, written] = co_await beast_http::async_write(stream_, response.Message(), kTuple);
    // Recorded even when the write failed, and before draining, so a slow leftover body does not
    // count. Aborted requests and those refused with 400 or 431 before the pipeline never get
    // here.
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
    // This response is only a filler for the return type: ServeRequestAsync sees the aborted
    // request and ends without sending it.
    if (request.IsAborted()) co_return Response(beast_http::status::internal_server_error);
    server_.Report(&request, error);
    co_return server_.ErrorResponse(error);
  }

  // Reads past a body that nobody read, through a small scratch buffer: it is never held. A body the handler
  // began to read was read to its end or failed.
  net::awaitable<bool> DrainBodyAsync(Request&) {
    if (parser_->is_done()) co_return true;
    beast_http::request_parser<beast_http::buffer_body> discard(std::move(*parser_));
    parser_.reset();
    discard.body_limit(server_.options.maxRequestBodySize);
    std::array<char, kReadChunk> scratch;
    const BodyClock clock(server_.options);
    std::uint64_t received = 0;
    while (!discard.is_done()) {
      discard.get().body().data = scratch.data();
      discard.get().body().size = scratch.size();
      stream_.expires_at(clock.NextDeadline(received));
      const auto [error, read] = co_await beast_http::async_read_some(stream_, buffer_, discard, kTuple);
      if (error && error != beast_http::error::need_buffer) co_return false;
      received += scratch.size() - discard.get().body().size;
    }
    co_return true;
  }

  void Finish(Response& response, Request& request, bool keepAlive) {
    auto& message = response.Message();
    message.version(request.Version() == 10 ? 10 : 11);
    for (const auto& field : request.ResponseHeaders()) message.insert(field.name_string(), field.value());
    message.keep_alive(keepAlive);
    message.set(beast_http::field::date, HttpDate());
    message.prepare_payload();
  }

  // Answers a request the server could not parse, then closes.
  net::awaitable<void> RefuseAsync(unsigned status) {
    beast_http::response<beast_http::empty_body> response(static_cast<beast_http::status>(status), 11);
    response.keep_alive(false);
    response.set(beast_http::field::date, HttpDate());
    response.prepare_payload();
    stream_.expires_after(server_.options.writeTimeout);
    const auto [error, written] = co_await beast_http::async_write(stream_, response, kTuple);
    if (!error) co_await LingerAsync();
  }

  // Reads and drops what the client still sends, for a moment, so that closing with unread data does not
  // reset the connection before the client has read the answer.
  net::awaitable<void> LingerAsync() {
    beast::error_code ignored;
    // Ends our side first, so the client sees the end of the answer while it may still be sending.
    // The timer is set once and covers the whole loop.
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
  std::uint64_t heldBodyBytes_ = 0;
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
  // Strong references are collected under the lock and used after it is released. The action is
  // posted to each session's strand because a session's fields have no lock of their own.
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
  tcp::acceptor acceptor(acceptIo);
  beast::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error && endpoint.address().is_v6()) {
    // The IPv6 wildcard serves IPv4 clients too.
    acceptor.set_option(net::ip::v6_only(!endpoint.address().is_unspecified()), error);
  }
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (!error) acceptor.non_blocking(true, error);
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
    // IPv4 goes first and settles the port: if port 0 is requested and the system picks 51000, the
    // IPv6 loopback is then bound to 51000 too, so one URL fits both.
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

void ServerState::Serve(tcp::socket socket) {
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto session = std::make_shared<Session>(*this, std::move(socket));
  // The handler keeps the session alive until its coroutine, started later on another thread, holds it.
  net::co_spawn(session->Executor(), session->RunAsync(), [this, session](const std::exception_ptr& failure) {
    if (failure) Report(nullptr, failure);
  });
}

// Each wake-up takes every connection the kernel has queued, not one per turn.
net::awaitable<void> ServerState::AcceptAsync(tcp::acceptor& acceptor) {
  net::steady_timer retry(acceptIo);
  // A context's turn passes only with a connection accepted on it.
  tcp::socket socket(contexts.Next());
  for (;;) {
    auto [error] = co_await acceptor.async_accept(socket, kTuple);
    while (!error && !stopping.load(std::memory_order_acquire)) {
      Serve(std::move(socket));
      socket = tcp::socket(contexts.Next());
      acceptor.accept(socket, error);
    }
    if (stopping.load(std::memory_order_acquire) || !acceptor.is_open()) co_return;
    if (error != net::error::would_block && error != net::error::try_again) {
      // Out of descriptors and the like: wait instead of spinning.
      retry.expires_after(kAcceptRetryDelay);
      co_await retry.async_wait(kTuple);
    }
  }
}

void ServerState::BeginStop() {
  if (stopping.exchange(true)) return;
  net::post(acceptIo, [this] {
    beast::error_code ignored;
    for (auto& acceptor : acceptors) acceptor.close(ignored);
  });
  beast::error_code ignored;
  if (signals) signals->cancel(ignored);
  ForEachSession([](Session& session) { session.CloseIfIdle(); });
  net::co_spawn(io, ShutdownAsync(), net::detached);
  ioWork.clear();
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
  if (ConnectionCount() > 0) {
    for (auto& context : contexts) context.stop();
  }
}

}  // namespace detail

Server::Server(IoContexts& contexts, ServerOptions options, Handler pipeline)
    : state_(std::make_unique<detail::ServerState>(contexts, std::move(options), std::move(pipeline))) {}

// Joins the I/O threads, so the server must not be destroyed on one of them.
Server::~Server() {
  Stop();
  Wait();
}

namespace {

// Request bodies are the process's large allocations. glibc maps big blocks of their own and returns them
// when freed, but raises that threshold each time one is freed, so after a first burst of large bodies the
// next ones come from the heap and stay resident. A fixed threshold keeps every large body mapped.
void ReturnLargeBlocksToTheSystem() {
  static const bool done = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
  (void)done;
}

}  // namespace

std::vector<std::string> Server::Start() {
  auto& state = *state_;
  if (state.started.exchange(true)) throw InvalidOperationException("The server has already been started.");
  ReturnLargeBlocksToTheSystem();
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
  for (auto& context : state.contexts) state.ioWork.push_back(net::make_work_guard(context));
  for (auto& acceptor : state.acceptors) net::co_spawn(state.acceptIo, state.AcceptAsync(acceptor), net::detached);
  state.threads.emplace_back([&state] {
    try {
      state.acceptIo.run();
    } catch (...) {
      state.Report(nullptr, std::current_exception());
    }
  });
  if (state.options.onStarted) {
    net::post(state.io, [&state, urls] { state.options.onStarted(urls); });
  }
  for (auto& context : state.contexts) {
    state.threads.emplace_back([&state, &context] {
      for (;;) {
        try {
          context.run();
          return;
        } catch (...) {
          state.Report(nullptr, std::current_exception());
        }
      }
    });
  }
  return urls;
}

// Must not be called on an I/O thread, which would then try to join itself.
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
  // Does nothing before Start. The stop is posted so that it runs on an I/O thread and the caller
  // never blocks.
  if (!state.started.load()) return;
  net::post(state.io, [&state] { state.BeginStop(); });
}

std::size_t Server::ConnectionCount() const { return state_->ConnectionCount(); }

}  // namespace Platform::Http

#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace Platform::Http {

namespace beast_http = boost::beast::http;

class Endpoint;

/// Name and value pairs in the order they were matched or sent.
using NameValues = std::vector<std::pair<std::string, std::string>>;

/// Objects that later stages attach to one request (a service scope, a logging scope), one per type.
class RequestItems {
 public:
  RequestItems() = default;
  RequestItems(const RequestItems&) = delete;
  RequestItems& operator=(const RequestItems&) = delete;
  ~RequestItems();

  template <class T>
  T* Find() const noexcept {
    for (const auto& [type, item] : items_) {
      if (type == typeid(T)) return static_cast<T*>(item.get());
    }
    return nullptr;
  }

  /// Creates the item of type T, replacing an earlier one. Items are destroyed in reverse order.
  template <class T, class... Args>
  T& Emplace(Args&&... args) {
    auto item = std::make_shared<T>(std::forward<Args>(args)...);
    Erase(typeid(T));
    items_.emplace_back(typeid(T), item);
    return *item;
  }

 private:
  void Erase(std::type_index type);
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> items_;
};

/// Where a request read by the server gets its body from (the connection), on first demand.
class BodySource {
 public:
  virtual ~BodySource() = default;
  /// Reads the rest of the body into the message. Throws `BadHttpRequestException` (413 over the size limit,
  /// 400 for a broken body framing) or `ConnectionAbortedException` (client gone, time-out, shut-down).
  virtual boost::asio::awaitable<void> ReadBodyAsync() = 0;
};

/// One HTTP request as the pipeline sees it: the message, what routing found, the headers every
/// response to it must carry, items of later stages, and the abort signal.
class Request {
 public:
  using Message = beast_http::request<beast_http::string_body>;

  /// A request whose whole body is in hand (callers and tests without a connection).
  explicit Request(Message message, std::string connectionId = {});
  /// A request read by the server: `message` holds the header; the body comes from `source` on demand.
  Request(Message& message, BodySource& source, std::string connectionId);
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  beast_http::verb Verb() const noexcept { return message_->method(); }
  std::string_view Method() const noexcept { return message_->method_string(); }
  unsigned Version() const noexcept { return message_->version(); }
  /// The request target as sent (escaped path and query).
  std::string_view Target() const noexcept { return message_->target(); }
  /// The escaped path of the target, without the query (of an absolute-form target: without scheme and
  /// authority, "/" when it has no path).
  std::string_view Path() const noexcept;
  /// The query text after "?", empty when there is none.
  std::string_view QueryString() const noexcept;
  /// Decoded query parameters in order ("+" is a blank). Throws `BadHttpRequestException` for a target
  /// whose query is not well formed.
  const NameValues& QueryParameters() const;
  /// All decoded values of the query parameter `name`, compared without regard to case.
  std::vector<std::string_view> QueryValues(std::string_view name) const;

  beast_http::fields& Headers() noexcept { return message_->base(); }
  const beast_http::fields& Headers() const noexcept { return message_->base(); }
  /// The first value of a header (names compare without regard to case).
  std::optional<std::string_view> Header(std::string_view name) const;
  /// All values of a header joined with ",", none when the header is absent.
  std::optional<std::string> JoinedHeader(std::string_view name) const;

  /// True when the request declares a body: a Content-Length above zero, or a chunked body.
  bool CanHaveBody() const;
  bool IsChunked() const { return message_->chunked(); }
  /// Reads the whole body once (suspends until it has arrived) and keeps it: later calls return the same
  /// text, valid as long as the request. Throws what `BodySource::ReadBodyAsync` throws, again on every
  /// later call.
  boost::asio::awaitable<std::string_view> ReadBodyAsync();
  /// The body read so far (all of it once `ReadBodyAsync` has completed).
  const std::string& Body() const noexcept { return message_->body(); }

  /// The endpoint routing selected, null before routing or when none matched.
  const Endpoint* SelectedEndpoint() const noexcept { return endpoint_; }
  void SelectEndpoint(const Endpoint* endpoint, NameValues routeValues);
  const NameValues& RouteValues() const noexcept { return routeValues_; }
  /// A route value by parameter name, compared without regard to case.
  std::optional<std::string_view> RouteValue(std::string_view name) const;
  /// The template text of the selected endpoint ("api/v1/{slug}/create"), empty when none.
  std::string_view RouteTemplate() const noexcept;

  /// Headers added to whatever response answers this request, whatever its status.
  beast_http::fields& ResponseHeaders() noexcept { return responseHeaders_; }
  RequestItems& Items() noexcept { return items_; }

  /// The connection's identifier, for logs.
  std::string_view ConnectionId() const noexcept { return connectionId_; }
  /// The abort signal: fired when the client has gone or the server gave up on the request.
  bool IsAborted() const noexcept { return aborted_.load(std::memory_order_acquire); }
  void Abort() noexcept { aborted_.store(true, std::memory_order_release); }

  Message& RawMessage() noexcept { return *message_; }

 private:
  std::optional<Message> owned_;
  Message* message_;
  BodySource* source_ = nullptr;
  bool bodyRead_ = false;
  std::exception_ptr bodyError_;
  std::string connectionId_;
  const Endpoint* endpoint_ = nullptr;
  NameValues routeValues_;
  mutable std::optional<NameValues> query_;
  beast_http::fields responseHeaders_;
  RequestItems items_;
  std::atomic<bool> aborted_{false};
};

/// Whether `target` is in absolute form ("http://host/path"), which a server must take like its path.
bool IsAbsoluteFormTarget(std::string_view target) noexcept;

/// The white space HTTP allows around header values and list items.
inline constexpr std::string_view kOptionalWhiteSpace = " \t";

/// True when `path` is `segment` or starts with it followed by "/" (compared without regard to case):
/// "/health", "/health/" and "/health/x" start with "/health"; "/healthz" does not.
bool PathStartsWithSegments(std::string_view path, std::string_view segment) noexcept;

}  // namespace Platform::Http

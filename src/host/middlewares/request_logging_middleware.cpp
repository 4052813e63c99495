/*
 * Logs a request before and after the next handler runs, with the body text and the elapsed time.
 * InvokeAsync decides by log level whether to enter the LogAsync coroutine or hand the request
 * straight on.
 */
#include "host/middlewares/request_logging_middleware.hpp"

#include <chrono>

#include "platform/http/request_logger.hpp"
#include "platform/text/encoding.hpp"

namespace Brastoke::Api::Middlewares {

namespace {

constexpr std::string_view kCategory = "Brastoke.Api.Middlewares.RequestLoggingMiddleware";

// A chunked body declares no length and is left to the endpoint.
bool DeclaresContentLength(const Platform::Http::Request& request) {
  // When this is false the body stays unread and both log lines show it empty.
  return !request.IsChunked() && request.CanHaveBody();
}

}  // namespace

RequestLoggingMiddleware::RequestLoggingMiddleware() : logger_(kCategory) {}

boost::asio::awaitable<Platform::Http::Response> RequestLoggingMiddleware::InvokeAsync(
    Platform::Http::Request& request, const Platform::Http::Handler& next) const {
  // Returns the next handler's awaitable as it is, so no coroutine frame is added on this path.
  if (!logger_.IsEnabled(Platform::Logging::LogLevel::Debug)) return next(request);
  return LogAsync(request, next);
}

boost::asio::awaitable<Platform::Http::Response> RequestLoggingMiddleware::LogAsync(
    Platform::Http::Request& request, const Platform::Http::Handler& next) const {
  const auto start = std::chrono::steady_clock::now();
  const auto logger = Platform::Http::RequestLogger(request, kCategory);
  std::string_view body;
  // Owns the replacement text that body may point to; it must live until the second log line.
  std::string repaired;
  if (DeclaresContentLength(request)) {
    body = co_await request.ReadBodyAsync();
    // Replaces invalid UTF-8 for the log, and body then views repaired.
    if (!Platform::Text::IsValidUtf8(body)) body = repaired = Platform::Text::ToUtf8WithReplacement(body);
  }
  logger.Debug("Request Begin: {method} {path} | Body: {body}", request.Method(), request.Path(), body);
  auto response = co_await next(request);
  // Includes the time spent reading the body. Fractions are kept, so 1500 microseconds give 1.5.
  // If next throws, this and the completion line are skipped.
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  logger.Debug("Request Completed: {method} {path} | Body: {body} | Duration: {duration} ms", request.Method(),
               request.Path(), body, elapsed.count());
  co_return response;
}

}  // namespace Brastoke::Api::Middlewares

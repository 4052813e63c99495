/*
 * Wraps the next handler to log a warning when a cancelled request turns out to be aborted, then
 * rethrows.
 */
#include "host/middlewares/kestrel_timeout_logging_middleware.hpp"

#include "platform/http/http_exceptions.hpp"

namespace Brastoke::Api::Middlewares {

KestrelTimeoutLoggingMiddleware::KestrelTimeoutLoggingMiddleware()
    : logger_("Brastoke.Api.Middlewares.KestrelTimeoutLoggingMiddleware") {}

boost::asio::awaitable<Platform::Http::Response> KestrelTimeoutLoggingMiddleware::InvokeAsync(
    Platform::Http::Request& request, const Platform::Http::Handler& next) const {
  try {
    // The co_await must stay inside the try: returning the awaitable directly would leave the
    // block before the handler had run.
    co_return co_await next(request);
  } catch (const Platform::Http::OperationCanceledException&) {
    // Other cancellations pass without a log line.
    if (request.IsAborted()) {
      logger_.Warning("[KestrelTimeout] ConnectionId={ConnectionId} Path={Path} HeadersTimeout/KeepAliveTimeout",
                      request.ConnectionId(), request.Path());
    }
    throw;
  }
}

}  // namespace Brastoke::Api::Middlewares

#include "host/middlewares/logging_middleware.hpp"

#include "host/middlewares/correlation_id_middleware.hpp"

namespace Brastoke::Api::Middlewares {

namespace Logging = Platform::Logging;

LoggingMiddleware::LoggingMiddleware() : logger_("Brastoke.Api.Middlewares.LoggingMiddleware") {}

boost::asio::awaitable<Platform::Http::Response> LoggingMiddleware::InvokeAsync(
    Platform::Http::Request& request, const Platform::Http::Handler& next) const {
  const auto identifier = request.JoinedHeader(kCorrelationIdHeader);
  request.Items().Emplace<Logging::Logger>(
      logger_.WithProperties({{"CorrelationId", Logging::MakePropertyValue(identifier)}}));
  // Not a coroutine: the scope lives in the request's items until the request ends.
  return next(request);
}

}  // namespace Brastoke::Api::Middlewares

#pragma once

#include "platform/http/handler.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Api::Middlewares {

/// Opens the request's logging scope: a logger carrying "CorrelationId" (the request's
/// "X-Correlation-ID" values joined with ",") goes into the request's items, where every later stage
/// and the endpoint take it from (`Items().Find<Platform::Logging::Logger>()`).
class LoggingMiddleware {
 public:
  LoggingMiddleware();
  boost::asio::awaitable<Platform::Http::Response> InvokeAsync(Platform::Http::Request& request,
                                                               const Platform::Http::Handler& next) const;

 private:
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Api::Middlewares

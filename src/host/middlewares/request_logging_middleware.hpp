#pragma once

#include "platform/http/handler.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Api::Middlewares {

/// With Debug on, logs each request's start and end with its body (read once here, when a Content-Length
/// declares one, and kept for the endpoint) and its duration. With Debug off it costs one level check.
class RequestLoggingMiddleware {
 public:
  RequestLoggingMiddleware();
  boost::asio::awaitable<Platform::Http::Response> InvokeAsync(Platform::Http::Request& request,
                                                               const Platform::Http::Handler& next) const;

 private:
  boost::asio::awaitable<Platform::Http::Response> LogAsync(Platform::Http::Request& request,
                                                            const Platform::Http::Handler& next) const;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Api::Middlewares

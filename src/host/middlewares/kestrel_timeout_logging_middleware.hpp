#pragma once

#include "platform/http/handler.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Api::Middlewares {

/// Logs a request that ends because its client went away or a server time-out gave up on it while the
/// request still needed the connection (its body was being read), then lets the failure pass on.
class KestrelTimeoutLoggingMiddleware {
 public:
  KestrelTimeoutLoggingMiddleware();
  boost::asio::awaitable<Platform::Http::Response> InvokeAsync(Platform::Http::Request& request,
                                                               const Platform::Http::Handler& next) const;

 private:
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Api::Middlewares

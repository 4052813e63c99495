#pragma once

#include <string_view>

#include "platform/http/handler.hpp"

namespace Brastoke::Api::Middlewares {

inline constexpr std::string_view kCorrelationIdHeader = "X-Correlation-ID";

/// Gives every request a correlation identifier (the client's "X-Correlation-ID" values as sent, empty
/// included, or a new version-7 UUID added to the request as if the client had sent it) and puts it on
/// whatever response answers the request.
class CorrelationIdMiddleware {
 public:
  boost::asio::awaitable<Platform::Http::Response> InvokeAsync(Platform::Http::Request& request,
                                                               const Platform::Http::Handler& next) const;
};

}  // namespace Brastoke::Api::Middlewares

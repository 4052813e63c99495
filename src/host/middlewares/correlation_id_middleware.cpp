/*
 * Makes sure request and response carry the same correlation values before the next handler runs,
 * creating one identifier when the request has none.
 */
#include "host/middlewares/correlation_id_middleware.hpp"

#include "platform/uuid/uuid.hpp"

namespace Brastoke::Api::Middlewares {

boost::asio::awaitable<Platform::Http::Response> CorrelationIdMiddleware::InvokeAsync(
    Platform::Http::Request& request, const Platform::Http::Handler& next) const {
  auto& headers = request.Headers();
  auto& responseHeaders = request.ResponseHeaders();
  // The range covers repeated headers, so several values are all copied, in order.
  auto [first, last] = headers.equal_range(kCorrelationIdHeader);
  if (first == last) {
    char text[Platform::Uuid::kTextLength];
    Platform::Uuid::NewVersion7().FormatTo(text);
    // The length comes from the array size, so no terminating zero is needed.
    const std::string_view identifier(text, sizeof text);
    headers.insert(kCorrelationIdHeader, identifier);
    responseHeaders.insert(kCorrelationIdHeader, identifier);
  }
  // After an insertion above, first still equals last, so the new identifier is not added twice.
  for (; first != last; ++first) responseHeaders.insert(kCorrelationIdHeader, first->value());
  // Not a coroutine: the rest of the pipeline runs in the caller's frame.
  return next(request);
}

}  // namespace Brastoke::Api::Middlewares

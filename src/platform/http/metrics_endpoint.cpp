/*
 * Serves a metric registry as text, written anew for each request through a reference the handler
 * keeps.
 */
#include "platform/http/metrics_endpoint.hpp"

namespace Platform::Http {

EndpointBuilder MapMetrics(Router& router, const Metrics::MetricRegistry& registry, std::string_view pattern) {
  return router.MapGet(pattern, [&registry](Request&) -> boost::asio::awaitable<Response> {
    co_return Response::WithBody(beast_http::status::ok, registry.WriteText(), Metrics::kPrometheusContentType);
  });
}

}  // namespace Platform::Http

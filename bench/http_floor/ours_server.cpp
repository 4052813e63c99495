// The project's stack serving the fixed body: our server, a pipeline of the service's shape (four
// pass-through middlewares, a "/health" branch, routing, an endpoint of the routing table) and the request
// duration metric. Usage: bench_http_floor_ours <port, 0 for any> [threads]; prints the port it listens on.
#include <cstdlib>
#include <iostream>
#include <string>

#include "fixed_body.hpp"
#include "platform/http/metrics_endpoint.hpp"
#include "platform/http/pipeline.hpp"
#include "platform/http/server.hpp"
#include "platform/metrics/process_metrics.hpp"

using namespace Platform::Http;
using boost::asio::awaitable;

awaitable<Response> PassThroughAsync(Request& request, const Handler& next) { co_return co_await next(request); }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Platform::Metrics::MetricRegistry registry;
  Platform::Metrics::AddProcessMetrics(registry);

  Router health;
  health.MapGet("/health", [](Request&) -> awaitable<Response> { co_return Response::Json("{}"); });
  Router router;
  MapMetrics(router, registry);
  router.MapGet("/floor", [](Request&) -> awaitable<Response> { co_return Response::Json(std::string(kFixedBody)); });
  router.MapGroup("api/v1/{slug}").MapPost("/get", [](Request&) -> awaitable<Response> {
    co_return Response::Json("{}");
  }).AcceptsJson();

  PipelineBuilder pipeline;
  for (int i = 0; i < 4; ++i) pipeline.Use(PassThroughAsync);
  pipeline.MapWhen([](const Request& request) { return PathStartsWithSegments(request.Path(), "/health"); },
                   [&health](PipelineBuilder& branch) { branch.UseRouting(health); });
  pipeline.UseRouting(router);

  ServerOptions options;
  options.urls = std::string("http://127.0.0.1:") + argv[1];
  options.metrics = &registry;
  options.onStarted = [](const std::vector<std::string>& urls) {
    std::cout << urls.front().substr(urls.front().rfind(':') + 1) << std::endl;
  };
  IoContexts io(argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 8);
  Server server(io, options, pipeline.Build());
  server.Run();
}

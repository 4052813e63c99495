// The fixed body behind routing, with or without the service's four request middlewares in front.
// Usage: bench_middlewares_server <port, 0 for any> <threads> <with|without> [debug]
// "debug" logs at Debug to standard output; otherwise the logger writes from Information up. "/hold" answers
// after one second, so that bodies sent to it are all held at once. Prints the port it listens on.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdlib>
#include <iostream>
#include <string>

#include "../http_floor/fixed_body.hpp"
#include "host/middlewares/correlation_id_middleware.hpp"
#include "host/middlewares/kestrel_timeout_logging_middleware.hpp"
#include "host/middlewares/logging_middleware.hpp"
#include "host/middlewares/request_logging_middleware.hpp"
#include "platform/http/pipeline.hpp"
#include "platform/http/server.hpp"
#include "platform/logging/logger.hpp"

using namespace Platform::Http;
using boost::asio::awaitable;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const bool withMiddlewares = std::string(argv[3]) == "with";
  const bool debug = argc > 4 && std::string(argv[4]) == "debug";
  namespace Logging = Platform::Logging;
  Logging::LoggerConfiguration logging;
  logging.MinimumLevel(debug ? Logging::LogLevel::Debug : Logging::LogLevel::Information)
      .WriteTo(std::make_unique<Logging::TextSink>(std::make_unique<Logging::CompactJsonFormatter>(),
                                                   Logging::StandardOutputWriter()));
  Logging::Log::SetLogger(logging.CreateLogger());

  Router router;
  router.MapGet("/floor", [](Request&) -> awaitable<Response> { co_return Response::Json(std::string(kFixedBody)); });
  router.MapPost("/hold", [](Request& request) -> awaitable<Response> {
    const auto body = co_await request.ReadBodyAsync();
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::seconds(1));
    co_await timer.async_wait(boost::asio::use_awaitable);
    co_return Response::Json(std::to_string(body.size()));
  });

  PipelineBuilder pipeline;
  if (withMiddlewares) {
    using namespace Brastoke::Api::Middlewares;
    pipeline.UseMiddleware<KestrelTimeoutLoggingMiddleware>()
        .UseMiddleware<CorrelationIdMiddleware>()
        .UseMiddleware<LoggingMiddleware>()
        .UseMiddleware<RequestLoggingMiddleware>();
  }
  pipeline.UseRouting(router);

  ServerOptions options;
  options.urls = std::string("http://127.0.0.1:") + argv[1];
  options.onStarted = [](const std::vector<std::string>& urls) {
    std::cerr << urls.front().substr(urls.front().rfind(':') + 1) << std::endl;
  };
  IoContexts io(static_cast<std::size_t>(std::atoi(argv[2])));
  Server server(io, options, pipeline.Build());
  server.Run();
}

/*
 * Drives a running Server over loopback sockets and checks the raw HTTP text that comes back.
 * Routes supplies the handlers, and its Pipeline() puts one outer stage in front of routing; the
 * resulting Handler goes to a Server, either directly or through TestServer. A RawClient then
 * sends literal request bytes, and StatusOf and BodyOf pick the answers apart. Handlers run on the
 * server's threads while the test body runs on its own, so the counters and lists they share are
 * atomic or guarded by a mutex. Routes is declared before the server that uses it, so it is
 * destroyed after it.
 */
#include "platform/http/server.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/http/http_exceptions.hpp"
#include "platform/http/metrics_endpoint.hpp"
#include "platform/http/pipeline.hpp"
#include "test_server.hpp"

namespace {

using namespace Platform::Http;
using Platform::Http::Testing::BodyOf;
using Platform::Http::Testing::RawClient;
using Platform::Http::Testing::StatusOf;
using Platform::Http::Testing::TestServer;
using boost::asio::awaitable;

// The timer runs on the executor of the calling coroutine, so waiting suspends that coroutine and
// leaves its io thread free for other connections.
awaitable<void> SleepAsync(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// The routes the server tests talk to.
struct Routes {
  Router router;
  // Atomic because /slow raises it on an io thread while the test thread polls it.
  std::atomic<int> slowStarted{0};
  std::atomic<bool> sawAbort{false};

  // Some handlers capture this, so the object must stay in place and outlive every server built
  // from its pipeline.
  Routes() {
    router.MapGet("/hello", [](Request&) -> awaitable<Response> { co_return Response::Json(R"({"hello":1})"); });
    router.MapPost("/echo", [](Request& request) -> awaitable<Response> {
          auto body = co_await request.ReadBodyAsync();
          co_return Response::WithBody(beast_http::status::ok, std::string(body), "text/plain");
        }).AcceptsJson();
    router.MapPost("/ignore-body", [](Request&) -> awaitable<Response> { co_return Response(); });
    // Turns a failed body read into an answer with the status the exception carries, so a client
    // can see, for example, the 413 of a body over the limit.
    router.MapPost("/status-of-body", [this](Request& request) -> awaitable<Response> {
      try {
        co_await request.ReadBodyAsync();
        co_return Response();
      } catch (const BadHttpRequestException& error) {
        co_return Response(static_cast<beast_http::status>(error.StatusCode()));
      } catch (const ConnectionAbortedException&) {
        sawAbort = request.IsAborted();
        throw;
      }
    });
    router.MapGet("/throw", [](Request&) -> awaitable<Response> {
      throw Platform::InvalidOperationException("the handler broke");
      // Never reached, but its co_return makes the lambda a coroutine. Without it the exception
      // would leave the call itself instead of appearing when the result is awaited.
      co_return Response();
    });
    router.MapGet("/bad-request", [](Request&) -> awaitable<Response> {
      throw BadHttpRequestException("Required parameter was not provided.", 415);
      co_return Response();
    });
    router.MapGet("/slow", [this](Request&) -> awaitable<Response> {
      // Counted before the sleep, so a test that sees a non-zero value knows the request is in
      // flight with up to about 300 ms still to run.
      ++slowStarted;
      co_await SleepAsync(std::chrono::milliseconds(300));
      co_return Response::Json("{}");
    });
  }

  Handler Pipeline() {
    PipelineBuilder builder;
    builder.Use([](Request& request, const Handler& next) {
      // Set before next is called, so the header is already in place if a later stage throws.
      // ServerErrors relies on this to find it on error answers too.
      request.ResponseHeaders().insert("X-Stage", "outer");
      return next(request);
    });
    builder.UseRouting(router);
    return builder.Build();
  }
};

// Each extra header must bring its own CRLF, because the function adds just the blank line that
// ends the request head.
std::string Get(std::string_view path, std::string_view extraHeaders = {}) {
  return "GET " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extraHeaders) + "\r\n";
}

TEST(Server, StartReportsTheRealPortAndCallsTheStartedCallbackOnce) {
  Routes routes;
  // A promise can be fulfilled once; a second call of the callback would make set_value throw,
  // which is how the test covers "once".
  std::promise<std::vector<std::string>> started;
  ServerOptions options;
  options.urls = "http://127.0.0.1:0;http://localhost:0";
  options.handleStopSignals = false;
  options.onStarted = [&](const std::vector<std::string>& urls) { started.set_value(urls); };
  IoContexts io(1);
  Server server(io, options, routes.Pipeline());
  const auto urls = server.Start();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_TRUE(urls[0].starts_with("http://127.0.0.1:")) << urls[0];
  EXPECT_TRUE(urls[1].starts_with("http://localhost:")) << urls[1];
  EXPECT_NE(urls[0], "http://127.0.0.1:0");
  EXPECT_EQ(started.get_future().get(), urls);
  // The port is the text after the last colon, so the colon behind the scheme does no harm.
  // Connecting to it shows that the reported port is the one really listening.
  RawClient client(static_cast<unsigned short>(std::stoi(urls[1].substr(urls[1].rfind(':') + 1))));
  client.Send(Get("/hello"));
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
}

TEST(Server, ItsThreadsRunOtherWorkOnTheSameExecutor) {
  Routes routes;
  IoContexts io(1);
  std::promise<std::thread::id> ranOn;
  // Posted before Start. The future below blocks until the work has run, and the thread id shows
  // that it did not run on the test's own thread.
  boost::asio::post(io[0], [&] { ranOn.set_value(std::this_thread::get_id()); });
  ServerOptions options;
  options.urls = "http://127.0.0.1:0";
  options.handleStopSignals = false;
  Server server(io, options, routes.Pipeline());
  server.Start();
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
}

TEST(Server, ConnectionsTakeTurnsAmongTheIoThreadsAndEachStaysOnItsOwn) {
  Routes routes;
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  // Records the thread twice per request, before and after a suspension, so a coroutine resumed
  // elsewhere shows up as two different ids.
  routes.router.MapGet("/thread", [&](Request&) -> awaitable<Response> {
    {
      // The inner block releases the lock before the co_await. Held across the suspension, it
      // would block any other handler or reader that needs the mutex for as long as the timer
      // runs.
      std::lock_guard lock(mutex);
      threads.push_back(std::this_thread::get_id());
    }
    co_await SleepAsync(std::chrono::milliseconds(1));
    {
      std::lock_guard lock(mutex);
      threads.push_back(std::this_thread::get_id());
    }
    co_return Response();
  });
  TestServer server(routes.Pipeline(), {}, 2);
  // Both connections are opened before the first request, so they are alive together when the
  // server spreads them over its two threads.
  RawClient first(server.Port());
  RawClient second(server.Port());
  // Each answer is read before the next request goes out. That fixes the order of the list:
  // entries 0 and 1 belong to the first client, 2 and 3 to the second.
  for (auto* client : {&first, &second}) {
    client->Send(Get("/thread"));
    EXPECT_EQ(StatusOf(client->ReadResponse()), 200);
  }
  ASSERT_EQ(threads.size(), 4u);
  EXPECT_EQ(threads[0], threads[1]) << "a request resumed on another thread";
  EXPECT_EQ(threads[2], threads[3]) << "a request resumed on another thread";
  EXPECT_NE(threads[0], threads[2]) << "both connections on one thread";
}

TEST(Server, AnAddressInUseFailsStart) {
  Routes routes;
  TestServer first(routes.Pipeline());
  ServerOptions options;
  // Takes the port that the first server still holds; that server has to stay alive until the
  // second one has tried to start.
  options.urls = "http://127.0.0.1:" + std::to_string(first.Port());
  options.handleStopSignals = false;
  IoContexts io(1);
  Server second(io, options, routes.Pipeline());
  try {
    second.Start();
    FAIL() << "bound twice";
  } catch (const IOException& error) {
    EXPECT_NE(std::string(error.what()).find("Failed to bind to address http://127.0.0.1:"), std::string::npos);
  }
}

TEST(Server, KeepAliveServesSeveralRequestsOnOneConnectionAndPipelinedOnes) {
  Routes routes;
  TestServer server(routes.Pipeline());
  RawClient client(server.Port());
  client.Send(Get("/hello"));
  const auto first = client.ReadResponse();
  EXPECT_EQ(StatusOf(first), 200);
  EXPECT_EQ(BodyOf(first), R"({"hello":1})");
  EXPECT_NE(first.find("X-Stage: outer"), std::string::npos);
  // Three requests in one write, so the later ones can already be waiting while the first is
  // served. The answers must keep the request order: 200, 404, 200. The 404 does not end the
  // connection; the close header on the last request does.
  client.Send(Get("/hello") + Get("/missing") + Get("/hello", "Connection: close\r\n"));
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
  EXPECT_EQ(StatusOf(client.ReadResponse()), 404);
  const auto last = client.ReadResponse();
  EXPECT_EQ(StatusOf(last), 200);
  EXPECT_NE(RawClient::Lower(last).find("connection: close"), std::string::npos);
  // ReadToEnd must come before ClosedByServer, because the flag is set when a read ends in an
  // error such as end of file.
  EXPECT_EQ(client.ReadToEnd(), "");
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(Server, Http10WithoutKeepAliveGetsOneAnswerThenTheConnectionCloses) {
  Routes routes;
  TestServer server(routes.Pipeline());
  RawClient client(server.Port());
  client.Send("GET /hello HTTP/1.0\r\n\r\n");
  // Reads until the server closes. If the connection were kept open, the read would run into the
  // client's time-out and ClosedByServer would be false.
  const auto answer = client.ReadToEnd();
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 200")) << answer;
  EXPECT_TRUE(client.ClosedByServer());
}

TEST(Server, ReadsContentLengthAndChunkedBodies) {
  Routes routes;
  TestServer server(routes.Pipeline());
  RawClient client(server.Port());
  client.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}");
  EXPECT_EQ(BodyOf(client.ReadResponse()), "{\"a\":1}");
  // The chunks carry 3 and 4 bytes and split the text inside a key; joined they give the 7 bytes
  // {"b":2}.
  client.Send("POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"b\r\n4\r\n\":2}\r\n0\r\n\r\n");
  EXPECT_EQ(BodyOf(client.ReadResponse()), "{\"b\":2}");
}

TEST(Server, ABodyTheHandlerIgnoresIsDrainedSoTheConnectionServesOn) {
  Routes routes;
  TestServer server(routes.Pipeline());
  RawClient client(server.Port());
  // The handler never reads these 5 bytes. Left in the stream, "hello" would be taken for the
  // start of the next request, so correct answers to all three requests show that both kinds of
  // body were skipped.
  client.Send("POST /ignore-body HTTP/1.1\r\nHost: t\r\nContent-Length: 5\r\n\r\nhello");
  client.Send("POST /ignore-body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n");
  client.Send(Get("/hello"));
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
  EXPECT_EQ(BodyOf(client.ReadResponse()), R"({"hello":1})");
}

TEST(Server, ExpectContinueIsAnsweredWhenTheBodyIsRead) {
  Routes routes;
  TestServer server(routes.Pipeline());
  RawClient client(server.Port());
  client.Send("POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  // The interim answer has no Content-Length, so ReadResponse takes it as complete at the blank
  // line. The client holds back the body until this arrives, and /echo cannot finish without that
  // body.
  EXPECT_EQ(client.ReadResponse(), "HTTP/1.1 100 Continue\r\n\r\n");
  client.Send("{}");
  EXPECT_EQ(BodyOf(client.ReadResponse()), "{}");
}

struct ErrorCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and consist of
  // letters and digits.
  const char* name;
  bool development;
  const char* path;
  int status;
  // Start of the expected body; an empty string stands for a body that must itself be empty.
  const char* bodyStart;
};

class ServerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ServerErrors, AnErrorEscapingThePipelineIsAnsweredAndReported) {
  const auto& test = GetParam();
  Routes routes;
  std::atomic<int> reported{0};
  ServerOptions options;
  options.developmentErrors = test.development;
  // Adds 1 when a request is passed and 0 when the pointer is null, so a count of exactly 1 means
  // one report that had its request.
  options.onError = [&](const Request* request, std::exception_ptr) { reported += request != nullptr; };
  TestServer server(routes.Pipeline(), options);
  RawClient client(server.Port());
  client.Send(Get(test.path));
  const auto answer = client.ReadResponse();
  EXPECT_EQ(StatusOf(answer), test.status);
  EXPECT_TRUE(BodyOf(answer).starts_with(test.bodyStart)) << BodyOf(answer);
  // Every string starts with the empty string, so the check above proves nothing for production
  // cases and the body has to be compared in full.
  if (std::string_view(test.bodyStart).empty()) {
    EXPECT_EQ(BodyOf(answer), "");
  }
  if (test.development) {
    EXPECT_NE(answer.find("text/plain"), std::string::npos);
  }
  EXPECT_NE(answer.find("X-Stage: outer"), std::string::npos);
  EXPECT_EQ(reported, 1);
  // Sent on the same connection, to show that an exception from a handler costs one answer and not
  // the connection.
  client.Send(Get("/hello"));
  EXPECT_EQ(StatusOf(client.ReadResponse()), 200) << "the connection serves on";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerErrors,
    ::testing::Values(ErrorCase{"UnhandledInProduction", false, "/throw", 500, ""},
                      ErrorCase{"UnhandledInDevelopment", true, "/throw", 500,
                                "InvalidOperationException: the handler broke"},
                      ErrorCase{"BadRequestInProduction", false, "/bad-request", 415, ""},
                      ErrorCase{"BadRequestInDevelopment", true, "/bad-request", 415,
                                "BadHttpRequestException: Required parameter was not provided."}),
    [](const auto& info) { return info.param.name; });

TEST(Server, BodiesOverTheLimitFailToReadWith413) {
  Routes routes;
  ServerOptions options;
  options.maxRequestBodySize = 10;
  TestServer server(routes.Pipeline(), options);
  {
    RawClient client(server.Port());
    // Declares 11 bytes against a limit of 10, so the length alone is enough to refuse the body.
    client.Send("POST /status-of-body HTTP/1.1\r\nHost: t\r\nContent-Length: 11\r\n\r\n01234567890");
    EXPECT_EQ(StatusOf(client.ReadResponse()), 413);
  }
  {
    RawClient client(server.Port());
    // A chunked body announces no total. The first 6 bytes fit the limit of 10 and the second
    // chunk brings the sum to 12, so the limit has to be applied while reading.
    client.Send("POST /status-of-body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n");
    client.Send("6\r\n678901\r\n0\r\n\r\n");
    EXPECT_EQ(StatusOf(client.ReadResponse()), 413);
    client.ReadToEnd();
    EXPECT_TRUE(client.ClosedByServer());
  }
  {
    RawClient client(server.Port());
    client.Send("POST /status-of-body HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\n0123456789");
    EXPECT_EQ(StatusOf(client.ReadResponse()), 200) << "exactly the limit is allowed";
  }
  // The three clients have gone out of scope by now, so a connection still counted after the wait
  // would be one the server failed to let go, even after a refused body.
  EXPECT_TRUE(server.WaitForNoConnections(std::chrono::seconds(3)));
}

TEST(Server, MetricsRecordTheRouteTemplateMethodAndStatus) {
  Platform::Metrics::MetricRegistry registry;
  Routes routes;
  routes.router.MapGet("/items/{id}", [](Request&) -> awaitable<Response> { co_return Response(); });
  MapMetrics(routes.router, registry);
  ServerOptions options;
  options.metrics = &registry;
  TestServer server(routes.Pipeline(), options);
  RawClient client(server.Port());
  client.Send(Get("/items/1") + Get("/items/2") + Get("/nowhere"));
  // Takes the three answers off the connection first, so that the next ReadResponse returns the
  // one for /metrics.
  for (int i = 0; i < 3; ++i) client.ReadResponse();
  client.Send(Get("/metrics"));
  const auto answer = client.ReadResponse();
  EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"), std::string::npos);
  const auto body = BodyOf(answer);
  EXPECT_NE(body.find("# TYPE http_server_request_duration_seconds histogram"), std::string::npos);
  // Two different ids end up in one series with the count 2, because the label holds the route
  // template and not the requested path. The text is matched literally, label order included.
  EXPECT_NE(body.find("http_server_request_duration_seconds_count{http_request_method=\"GET\","
                      "http_response_status_code=\"200\",http_route=\"/items/{id}\"} 2"),
            std::string::npos)
      << body;
  // No route matched /nowhere, so its series has no http_route label and the raw path does not
  // appear in it.
  EXPECT_NE(body.find("http_server_request_duration_seconds_count{http_request_method=\"GET\","
                      "http_response_status_code=\"404\"} 1"),
            std::string::npos)
      << body;
}

TEST(Server, StopLetsRequestsInFlightFinishAndClosesIdleConnections) {
  Routes routes;
  TestServer server(routes.Pipeline());
  // One answered request leaves this connection open and waiting, which is the idle state Stop has
  // to end.
  RawClient idle(server.Port());
  idle.Send(Get("/hello"));
  EXPECT_EQ(StatusOf(idle.ReadResponse()), 200);
  RawClient busy(server.Port());
  busy.Send(Get("/slow"));
  while (routes.slowStarted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Called once the slow handler has begun, so that request is surely in flight. The default
  // shutdown timeout must leave room for the rest of its 300 ms.
  server.Get().Stop();
  const auto answer = busy.ReadResponse();
  EXPECT_EQ(StatusOf(answer), 200);
  // The client did not ask for this; the stopping server announces that it will take no further
  // request on the connection.
  EXPECT_NE(RawClient::Lower(answer).find("connection: close"), std::string::npos);
  EXPECT_EQ(idle.ReadToEnd(), "");
  EXPECT_TRUE(idle.ClosedByServer());
  server.Get().Wait();
  EXPECT_EQ(server.Get().ConnectionCount(), 0u);
  // RawClient connects in its constructor with the throwing overload, so a refused connection
  // surfaces here as a system_error.
  EXPECT_THROW(RawClient late(server.Port()), boost::system::system_error) << "no longer accepting";
}

TEST(Server, StopsOnSigtermAndSigint) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Routes routes;
    ServerOptions options;
    // handleStopSignals keeps its default here, unlike in the other tests, because reacting to the
    // signals is what is being tested.
    options.urls = "http://127.0.0.1:0";
    IoContexts io(1);
    Server server(io, options, routes.Pipeline());
    server.Start();
    // Must follow Start: with no handler installed, the default action of either signal would end
    // the test process. Wait then returns because of the signal, as nobody calls Stop.
    std::raise(signal);
    server.Wait();
    EXPECT_EQ(server.ConnectionCount(), 0u);
  }
}

TEST(Server, StopClosesRequestsThatOutlastTheShutdownTimeout) {
  Routes routes;
  ServerOptions options;
  // 50 ms run out well within the 300 ms sleep of /slow, so the request is cut off instead of
  // finishing.
  options.shutdownTimeout = std::chrono::milliseconds(50);
  TestServer server(routes.Pipeline(), options);
  RawClient busy(server.Port());
  busy.Send(Get("/slow"));
  while (routes.slowStarted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  server.Get().Stop();
  EXPECT_EQ(busy.ReadToEnd(), "") << "the aborted request gets no answer";
  server.Get().Wait();
  // Two seconds leave ample slack over the 50 ms, yet stay below the client's 5-second read
  // time-out, so a connection that was never closed fails here as well.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace

/*
 * Sends exact bytes over raw connections to a running server and checks what it answers, whether
 * it closes the connection and whether it goes on serving. The requests have ambiguous body
 * framing, slow or oversized bodies, unusual targets or too many headers. A test calls Serve
 * first, because that creates the server whose port the clients need. The route handlers record
 * the paths they serve in a list guarded by a mutex, which shows whether bytes meant as a body
 * were run as a request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>

#include "platform/http/http_exceptions.hpp"
#include "platform/http/pipeline.hpp"
#include "test_server.hpp"

namespace {

using namespace Platform::Http;
using namespace Platform::Http::Testing;
using namespace std::chrono_literals;

// A server whose routes note every path they serve; "/read" reads its body, "/ignore" does not.
class HostileClients : public testing::Test {
 protected:
  // Options are set per test, so each one starts its server with the limits it needs.
  void Serve(ServerOptions options = {}) {
    router_.MapGet("/metrics", [this](Request& request) { return Note(request, "metrics"); });
    router_.MapGet("/smuggled", [this](Request& request) { return Note(request, "SMUGGLED"); });
    router_.MapPost("/ignore", [this](Request& request) { return Note(request, "ignored"); });
    // Answers with the number of body bytes it read, so a test can tell from the reply whether the
    // body was framed correctly.
    router_.MapPost("/read", [this](Request& request) -> boost::asio::awaitable<Response> {
      const auto body = co_await request.ReadBodyAsync();
      co_return co_await Note(request, std::to_string(body.size()));
    });
    PipelineBuilder pipeline;
    pipeline.UseRouting(router_);
    server_.emplace(pipeline.Build(), std::move(options));
  }

  boost::asio::awaitable<Response> Note(Request& request, std::string answer) {
    {
      // The inner block limits the lock to recording the path; it is released before the response
      // is built.
      std::lock_guard lock(mutex_);
      served_.push_back(std::string(request.Path()));
    }
    co_return Response::WithBody(beast_http::status::ok, std::move(answer), "text/plain");
  }

  // Returns a copy, so the caller can go through it without holding the lock.
  std::vector<std::string> Served() {
    std::lock_guard lock(mutex_);
    return served_;
  }

  // The connection still serves a plain request afterwards, and so does a fresh one.
  void ExpectServing(RawClient& client) {
    client.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(client.ReadResponse()), 200);
    ExpectFreshConnectionServes();
  }

  void ExpectFreshConnectionServes() {
    RawClient fresh(server_->Port());
    fresh.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(fresh.ReadResponse()), 200);
  }

  Router router_;
  std::optional<TestServer> server_;
  std::mutex mutex_;
  std::vector<std::string> served_;
};

// A complete request placed where a body would be. If the server misjudges where the body ends, it
// answers this one too and its path is recorded.
constexpr std::string_view kSmuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(HostileClients, ATransferEncodingNotEndingInChunkedIsRefusedAndClosedSoNothingIsSmuggled) {
  Serve();
  // In these values chunked is absent, not last, repeated, given a parameter or merely part of
  // another name, so none of them is accepted as marking the end of the body.
  const std::vector<std::string> codings = {"xchunked",  "chunked, identity", "chunked, gzip", "gzip",
                                            "identity", "chunked, chunked",  "chunked;x=1",   ""};
  for (const auto& coding : codings) {
    for (const bool withLength : {false, true}) {
      RawClient client(server_->Port());
      // The length covers exactly the embedded request. A server falling back to it would swallow
      // those bytes as a body, and one ignoring the body would run them as the next request, so
      // both variants are tried.
      const std::string length = withLength ? "Content-Length: " + std::to_string(kSmuggled.size()) + "\r\n" : "";
      client.Send("POST /ignore HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: " + coding + "\r\n" + length + "\r\n" +
                  std::string(kSmuggled));
      const auto answers = client.ReadToEnd();
      EXPECT_EQ(StatusOf(answers), 400) << coding << withLength;
      // The search starts at index 1 to skip the first status line; another match would mean a
      // second response.
      EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos) << coding << withLength << answers;
      EXPECT_TRUE(client.ClosedByServer()) << coding;
    }
  }
  // The same codings split over two fields, and chunked in HTTP/1.0.
  for (const std::string request : {"POST /ignore HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n",
                                    "POST /ignore HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: identity\r\n\r\n",
                                    "POST /ignore HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
    RawClient client(server_->Port());
    // The zero chunk ends an empty chunked body, so a server that honoured chunked here would go
    // on to run the request behind it.
    client.Send(request + "0\r\n\r\n" + std::string(kSmuggled));
    const auto answers = client.ReadToEnd();
    EXPECT_EQ(StatusOf(answers), 400) << request;
    EXPECT_EQ(answers.find("HTTP/1.1", 1), std::string::npos) << request;
  }
  for (const auto& path : Served()) EXPECT_NE(path, "/smuggled");
  ExpectFreshConnectionServes();

  RawClient chunked(server_->Port());
  // Accepted because chunked comes last, whatever its case. The answer 3 counts the bytes taken
  // out of the chunk, which are not decompressed.
  chunked.Send("POST /read HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  EXPECT_EQ(BodyOf(chunked.ReadResponse()), "3");
  ExpectServing(chunked);
}

TEST_F(HostileClients, ABodyTrickledBelowTheMinimumRateIsCutOffAfterTheGracePeriod) {
  ServerOptions options;
  // The client below sends about 4 bytes a second against this minimum of 240. At that pace the
  // 1000-byte body would take over four minutes, so an end within 4 seconds must come from the
  // rate limit.
  options.minRequestBodyDataRate = 240;
  options.minRequestBodyDataRateGracePeriod = 1s;
  Serve(options);
  for (const auto* route : {"/read", "/ignore"}) {
    RawClient client(server_->Port(), 10s);
    client.Send("POST " + std::string(route) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nx");
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> answered = false;
    std::thread trickle([&] {  // four bytes a second
      while (!answered) {
        std::this_thread::sleep_for(250ms);
        // Sending fails once the server has closed the connection, which is the expected end of
        // this thread. The exception must be caught here, because one leaving a thread terminates
        // the process.
        try {
          client.Send("x");
        } catch (const std::exception&) {
          return;
        }
      }
    });
    const auto answer = client.ReadToEnd();
    answered = true;
    // The thread uses the client and the flag by reference, so it must finish before the loop body
    // ends.
    trickle.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, 4s) << route;
    EXPECT_TRUE(client.ClosedByServer()) << route;
    // The /read handler is still waiting for its body when the connection is cut, so no response
    // arrives and the status is 0. The /ignore handler has answered without the body, so its 200
    // comes before the close.
    EXPECT_EQ(StatusOf(answer), std::string_view(route) == "/read" ? 0 : 200) << answer;
  }
  RawClient steady(server_->Port(), 10s);
  steady.Send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 6000\r\n\r\n");
  // Six sends at 250 ms take about 1.5 seconds, longer than the grace period, so the rate rule
  // really applies to this client.
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(250ms);
    steady.Send(std::string(1000, 'x'));  // 4,000 bytes/s
  }
  EXPECT_EQ(BodyOf(steady.ReadResponse()), "6000");
  ExpectServing(steady);
}

TEST_F(HostileClients, BodiesNobodyReadsAreDiscardedNotHeldAndHeldBodiesAreBoundedTogether) {
  ServerOptions options;
  // The limit counts body bytes held by all connections together, not by each request.
  options.maxBufferedRequestBodyBytes = 1'000'000;
  Serve(options);
  const std::string large(5'000'000, 'x');
  // An unknown path, a handler that ignores its body and a path without a POST route. Each gets
  // five times the limit, so a 503 would show that an unread body was being held.
  for (const auto* target : {"/nowhere", "/ignore", "/metrics"}) {
    RawClient client(server_->Port());
    client.Send("POST " + std::string(target) + " HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n" + large);
    const auto status = StatusOf(client.ReadResponse());
    EXPECT_NE(status, 503) << target;
    EXPECT_NE(status, 0) << target;
    ExpectServing(client);  // the body was read past, so the connection serves on
  }
  RawClient over(server_->Port());
  // One byte over the limit and no body sent, so the refusal has to come from the declared length
  // alone.
  over.Send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 1000001\r\n\r\n");
  EXPECT_EQ(StatusOf(over.ReadResponse()), 503);
  RawClient within(server_->Port());
  within.Send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 600000\r\n\r\n" + std::string(600000, 'y'));
  EXPECT_EQ(BodyOf(within.ReadResponse()), "600000");
  RawClient chunkedOver(server_->Port());
  std::string chunks;
  // The size line is hexadecimal: 10000 means 65,536 bytes, and twenty chunks make 1,310,720. A
  // chunked request declares no total, so the excess shows only as the chunks arrive.
  for (int i = 0; i < 20; ++i) chunks += "10000\r\n" + std::string(0x10000, 'z') + "\r\n";
  chunkedOver.Send("POST /read HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n");
  EXPECT_EQ(StatusOf(chunkedOver.ReadResponse()), 503);  // 1.3 MB with 600 KB still held above
  ExpectFreshConnectionServes();
}

TEST_F(HostileClients, TargetsEmptyLinesDatesAndHeaderCounts) {
  Serve();
  // The line breaks at both ends make the pattern match a whole header line.
  const std::regex date("\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                        "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT\r\n");
  struct Case {
    std::string request;
    int status;
  };
  std::string fields;
  // With Host, these 99 fields make exactly 100, the largest number accepted; one more field gives
  // 431.
  for (int i = 0; i < 99; ++i) fields += "F" + std::to_string(i) + ": v\r\n";
  // A full URL is routed by its path, and its scheme may be in capitals. One empty line before the
  // request is skipped, while a target without a leading slash, a fragment or a second Host is
  // refused.
  const std::vector<Case> cases = {
      {"GET http://example.test/metrics HTTP/1.1\r\nHost: example.test\r\n\r\n", 200},
      {"GET HTTP://example.test:8080/metrics?x=1 HTTP/1.1\r\nHost: example.test\r\n\r\n", 200},
      {"\r\nGET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET metrics HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /metrics#x HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET * HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /metrics HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n", 200},               // 100 fields
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nF: 1\r\n" + fields + "\r\n", 431},      // 101
      {"GET /metrics HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
  };
  for (const auto& [request, status] : cases) {
    RawClient client(server_->Port());
    client.Send(request);
    const auto response = client.ReadResponse();
    EXPECT_EQ(StatusOf(response), status) << request.substr(0, 60);
    EXPECT_TRUE(std::regex_search(response, date)) << response;
    // A 404 answers a well-formed request, so the connection may stay open. After the other errors
    // the server must send nothing more and close.
    if (status >= 400 && status != 404) {
      EXPECT_TRUE(client.ReadToEnd().empty());
      EXPECT_TRUE(client.ClosedByServer()) << request.substr(0, 60);
    }
  }
  RawClient pipelined(server_->Port());
  // The length of 3 covers only abc, leaving a stray line break before the next request. It must
  // be skipped, and the two answers must come in order.
  pipelined.Send("POST /read HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc\r\nGET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(BodyOf(pipelined.ReadResponse()), "3");
  EXPECT_EQ(StatusOf(pipelined.ReadResponse()), 200);
  ExpectServing(pipelined);
}

}  // namespace

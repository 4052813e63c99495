/*
 * Sends broken, oversized, slow and abandoned requests over raw sockets to a live server and
 * checks how the connections end. The fixture starts a fresh server for each test, with small
 * limits and 300 ms time-outs. Its route handlers and error callback bump atomic counters, because
 * they run on the server's side while the test thread reads them. When a test body is done, the
 * fixture's destructor checks that no connection is left and that a plain GET still gets 200, so
 * even a test without assertions of its own proves something.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>

#include "platform/http/http_exceptions.hpp"
#include "platform/http/pipeline.hpp"
#include "test_server.hpp"

namespace {

using namespace Platform::Http;
using Platform::Http::Testing::RawClient;
using Platform::Http::Testing::StatusOf;
using Platform::Http::Testing::TestServer;
using Platform::Http::Testing::WaitFor;
using boost::asio::awaitable;

// A server with short limits and time-outs, and a route that reports how reading its body ended.
class BadInput : public ::testing::Test {
 protected:
  BadInput() {
    router_.MapGet("/", [](Request&) -> awaitable<Response> { co_return Response(); });
    router_.MapPost("/read-body", [this](Request& request) -> awaitable<Response> {
      try {
        co_await request.ReadBodyAsync();
        co_return Response();
      } catch (const BadHttpRequestException& error) {
        // A refusal met while reading the body becomes the answer, with the status the exception
        // carries.
        co_return Response(static_cast<beast_http::status>(error.StatusCode()));
      } catch (const ConnectionAbortedException&) {
        // Counts only if the request already reports itself aborted when the exception arrives, so
        // the counter checks flag and exception together. The rethrow leaves the route without a
        // response.
        aborted_ += request.IsAborted() ? 1 : 0;
        throw;
      }
    });
    router_.MapGet("/big", [](Request&) -> awaitable<Response> {
      // 64 << 20 is 67,108,864 bytes, far more than socket buffers usually take, so the write
      // stalls when the client does not read.
      co_return Response::WithBody(beast_http::status::ok, std::string(64 << 20, 'x'), "text/plain");
    });
    PipelineBuilder pipeline;
    pipeline.UseRouting(router_);
    ServerOptions options;
    options.maxRequestHeadersSize = 4096;
    options.maxRequestBodySize = 1000;
    options.requestHeadersTimeout = std::chrono::milliseconds(300);
    options.keepAliveTimeout = std::chrono::milliseconds(300);
    options.bodyReadTimeout = std::chrono::milliseconds(300);
    options.writeTimeout = std::chrono::milliseconds(300);
    options.onError = [this](const Request*, std::exception_ptr) { ++errors_; };
    server_.emplace(pipeline.Build(), options);
  }

  // Members are destroyed only after this body, so the server is still running for these checks.
  ~BadInput() override {
    EXPECT_TRUE(server_->WaitForNoConnections()) << "a connection was left open";
    RawClient client(server_->Port());
    client.Send("GET / HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(StatusOf(client.ReadResponse()), 200) << "the server still serves";
  }

  Router router_;
  std::optional<TestServer> server_;
  std::atomic<int> aborted_{0};
  std::atomic<int> errors_{0};
};

struct RawCase {
  const char* name;
  std::string bytes;
  int status;  // 0: the connection closes without an answer
};

TEST_F(BadInput, MalformedOrOversizedRequestsGetTheirStatusAndACloseOrJustAClose) {
  // 7 + 5000 + 2 bytes make a line of 5009, above the 4096 allowed for the headers.
  const std::string bigHeader = "X-Big: " + std::string(5000, 'a') + "\r\n";
  // The two cases with zero bytes pass their lengths, 26 and 15, because a string built from a
  // plain literal would stop at the first zero; change the text and the length must follow. In the
  // last case 3e8 is hexadecimal for 1000, which just fits the body limit, and the one-byte chunk
  // after it makes 1001.
  const RawCase cases[] = {
      {"garbage request line", "GARBAGE\r\n\r\n", 400},
      {"unknown version", "GET / HTTP/9.9\r\n\r\n", 400},
      {"no version", "GET /\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nHost: t\r\nBad Header\r\n\r\n", 400},
      {"control bytes in a header", std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), 400},
      {"binary noise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
      {"bad content length", "POST /read-body HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"two content lengths", "POST /read-body HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"length and chunked", "POST /read-body HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"oversized header", "GET / HTTP/1.1\r\n" + bigHeader + "\r\n", 431},
      {"oversized target", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", 431},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"two hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
      {"bad chunk size", "POST /read-body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
      {"body over the limit", "POST /read-body HTTP/1.1\r\nHost: t\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'x'), 413},
      {"chunks over the limit",
       "POST /read-body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'x') +
           "\r\n1\r\nx\r\n0\r\n\r\n",
       413},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RawClient client(server_->Port());
    client.Send(test.bytes);
    // Reads to the end of the stream, not just one response, because a close must follow the
    // refusal.
    const auto answer = client.ReadToEnd();
    EXPECT_EQ(StatusOf(answer), test.status) << answer;
    EXPECT_TRUE(client.ClosedByServer());
  }
  EXPECT_EQ(errors_, 0) << "refusals are no pipeline errors";
}

TEST_F(BadInput, SlowClientsAreCutOffByTheTimeOuts) {
  const std::pair<const char*, std::string> cases[] = {
      {"idle connection", ""},
      {"header never finished", "GET / HTTP/1.1\r\nHost: t\r\n"},
      {"idle after a request", "GET / HTTP/1.1\r\nHost: t\r\n\r\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    RawClient client(server_->Port());
    // The first case sends nothing, so its connection is idle from the start.
    if (!bytes.empty()) client.Send(bytes);
    // The answer is dropped because only the close matters here: the third case is a complete
    // request, and its connection then stays open until the idle limit.
    client.ReadToEnd();
    EXPECT_TRUE(client.ClosedByServer());
    // Ten times the 300 ms limits, which leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
}

TEST_F(BadInput, AHeaderTrickledByteByByteIsCutOffAtTheHeaderDeadline) {
  RawClient client(server_->Port());
  // The request is 137 bytes long, so at 10 ms a byte it takes at least 1.37 s, well past the
  // header limit of 300 ms.
  const std::string request = "GET / HTTP/1.1\r\nHost: t\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n";
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (const char c : request) {
    try {
      client.Send(std::string_view(&c, 1));
    } catch (const boost::system::system_error&) {
      // Writing to a connection that the peer has closed fails sooner or later, and that failure
      // counts as the close. If no write fails, the read below decides.
      closed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!closed) {
    client.ReadToEnd();
    closed = client.ClosedByServer();
  }
  EXPECT_TRUE(closed);
  // Were the deadline renewed by each byte, the header would finish after about 1.37 s and the
  // idle limit would add 300 ms, which is past this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST_F(BadInput, ABodyThatStopsComingAbortsTheRequest) {
  RawClient client(server_->Port());
  // Only 7 of the 100 announced bytes are sent, so the route waits for the rest until the body
  // time-out ends the read.
  client.Send("POST /read-body HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\npartial");
  EXPECT_EQ(client.ReadToEnd(), "") << "an aborted request gets no answer";
  EXPECT_TRUE(client.ClosedByServer());
  // The time-out closes the socket before the route's coroutine resumes.
  EXPECT_TRUE(WaitFor([this] { return aborted_ == 1; }));
}

TEST_F(BadInput, ClientsThatDisconnectMidRequestAbortItWithoutAnAnswer) {
  const std::pair<const char*, std::string> cases[] = {
      {"mid header", "GET / HTTP/1.1\r\nHo"},
      {"mid body", "POST /read-body HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\npartial"},
      {"mid chunk", "POST /read-body HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (const bool reset : {false, true}) {
      RawClient client(server_->Port());
      client.Send(bytes);
      // This has to come before Close, as it decides how that call ends the connection.
      if (reset) client.ResetOnClose();
      client.Close();
    }
  }
  // A reset may discard what the server has not read yet, so only the orderly closes must reach the route.
  EXPECT_TRUE(WaitFor([this] { return aborted_ >= 2; }));
  // Two of the three cases get as far as the body route, and each is closed in two ways, which
  // makes at most four. The unfinished header runs no route.
  EXPECT_LE(aborted_, 4);
}

TEST_F(BadInput, AClientThatNeverReadsItsAnswerIsCutOffByTheWriteTimeout) {
  RawClient client(server_->Port());
  client.Send("GET /big HTTP/1.1\r\nHost: t\r\n\r\n");
  // Stays silent for longer than the 300 ms write time-out.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The server must let go before the client reads anything, because reading would empty the
  // socket buffers and let the stalled write go on.
  EXPECT_TRUE(server_->WaitForNoConnections(std::chrono::seconds(3)));
  const auto received = client.ReadToEnd();
  EXPECT_LT(received.size(), std::size_t{64} << 20) << "the answer was cut short";
}

TEST_F(BadInput, ManyAbruptClientsLeaveNothingBehind) {
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    // Eight threads with 25 clients each make 200 connections. Both this and t are captured for
    // use on another thread, so t has to be a copy.
    clients.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        RawClient client(server_->Port());
        // Even passes stop after 3 of 50 body bytes, odd ones in the middle of the header.
        client.Send(i % 2 == 0 ? "POST /read-body HTTP/1.1\r\nHost: t\r\nContent-Length: 50\r\n\r\nabc"
                               : "GET / HTTP/1.1\r\n");
        // About a third of the clients reset; adding t shifts the pattern so that the threads do
        // not reset in step.
        if ((i + t) % 3 == 0) client.ResetOnClose();
        client.Close();
      }
    });
  }
  // The threads use the fixture, so they must end before its destructor makes the checks this test
  // relies on.
  for (auto& client : clients) client.join();
}

}  // namespace

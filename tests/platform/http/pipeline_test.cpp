/*
 * Exercises the middleware pipeline and the request object without a network: a built handler runs
 * to its end on a private io_context and the response is inspected. The fixture chains two tracing
 * stages, a health branch, routing and an authorization stage, and its shared trace shows which of
 * them ran and in what order. Routing has to come before authorization, which reads the endpoint
 * that routing selected. The tests without the fixture cover very short pipelines, query decoding,
 * headers, body detection and the lifetime of request items.
 */
#include "platform/http/pipeline.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace {

using namespace Platform::Http;
using boost::asio::awaitable;

Request::Message Message(beast_http::verb verb, std::string target, std::string contentType = {}) {
  // 11 is how Beast writes HTTP/1.1.
  Request::Message message(verb, target, 11);
  // An empty contentType leaves the header out altogether; it does not send an empty one.
  if (!contentType.empty()) message.set(beast_http::field::content_type, contentType);
  return message;
}

Response RunPipeline(const Handler& handler, Request& request) {
  boost::asio::io_context io;
  // The coroutine runs inside io.run(), which returns when no work is left, so get() does not
  // wait. An exception from the handler travels through the future and is thrown again by get().
  auto result = boost::asio::co_spawn(io, handler(request), boost::asio::use_future);
  io.run();
  return result.get();
}

Handler Answer(std::string text) {
  // The coroutine reads text from the closure and not from a copy of its own, so the Handler must
  // outlive the call.
  return [text](Request&) -> awaitable<Response> { co_return Response::WithBody(beast_http::status::ok, text, "text/plain"); };
}

Middleware Trace(std::vector<std::string>& trace, std::string name) {
  // The trace is held by reference and must outlive the handler, while the name is copied.
  return [&trace, name](Request& request, const Handler& next) -> awaitable<Response> {
    trace.push_back(name + " in");
    auto response = co_await next(request);
    // Reached only if the later stages return normally; an exception from them would leave an "in"
    // without its "out".
    trace.push_back(name + " out");
    co_return response;
  };
}

// The service's pipeline shape: middlewares, the "/health" branch, routing, authorization, endpoints.
class ServiceShape : public ::testing::Test {
 protected:
  ServiceShape() {
    health_.MapGet("/health", Answer("healthy"));
    router_.MapGet("/metrics", Answer("metrics"));
    router_.MapGroup("api/v1/{slug}").RequireAuthorization("AnyAuth").MapPost("/get", Answer("routed")).AcceptsJson();
    PipelineBuilder builder;
    builder.Use(Trace(trace_, "first")).Use(Trace(trace_, "second"));
    // The branch is chosen before the main routing and does not rejoin it: a path under "/health"
    // that health_ does not know ends as 404 there.
    builder.MapWhen([](const Request& request) { return PathStartsWithSegments(request.Path(), "/health"); },
                    [this](PipelineBuilder& branch) { branch.UseRouting(health_); });
    builder.UseRouting(router_);
    builder.Use([this](Request& request, const Handler& next) -> awaitable<Response> {
      // Null when routing has selected nothing, which is why the pointer is tested before each
      // use.
      const auto* endpoint = request.SelectedEndpoint();
      trace_.push_back(std::string("authorization sees ") + (endpoint != nullptr ? endpoint->Template().Text() : "-"));
      // The presence of the header is enough for this stage, so a test can send any value.
      if (endpoint != nullptr && endpoint->RequiresAuthorization() && !request.Header("Authorization")) {
        // Answers without calling next, so the endpoint does not run; the two tracing stages still
        // see the response on its way out.
        co_return Response(beast_http::status::unauthorized);
      }
      co_return co_await next(request);
    });
    pipeline_ = builder.Build();
  }

  Response Send(Request::Message message) {
    Request request(std::move(message));
    auto response = RunPipeline(pipeline_, request);
    // Saved in the fixture because the request ends with this method.
    routeValues_ = request.RouteValues();
    return response;
  }

  Router health_;
  Router router_;
  Handler pipeline_;
  std::vector<std::string> trace_;
  NameValues routeValues_;
};

TEST_F(ServiceShape, StagesRunInOrderAroundTheSelectedEndpoint) {
  // The query string takes no part in matching, and the group's prefix and "/get" are joined into
  // one template.
  auto message = Message(beast_http::verb::post, "/api/v1/people/get?x=1", "application/json");
  message.set(beast_http::field::authorization, "Basic x");
  const auto response = Send(std::move(message));
  EXPECT_EQ(response.Body(), "routed");
  EXPECT_EQ(routeValues_, (NameValues{{"slug", "people"}}));
  EXPECT_EQ(trace_, (std::vector<std::string>{"first in", "second in", "authorization sees api/v1/{slug}/get",
                                              "second out", "first out"}));
}

TEST_F(ServiceShape, TheHealthBranchNeverReachesRoutingOrAuthorization) {
  const std::pair<const char*, unsigned> cases[] = {
      {"/health", 200}, {"/HEALTH", 200}, {"/health/", 200}, {"/health/extra", 404}, {"/metrics", 200}};
  for (const auto& [path, status] : cases) {
    // The fixture lives for the whole test, so the trace would otherwise grow from case to case.
    trace_.clear();
    EXPECT_EQ(Send(Message(beast_http::verb::get, path)).StatusCode(), status) << path;
    const bool branched = std::string_view(path) != "/metrics";
    // The two tracing stages leave two entries each, which makes four; the fifth comes from
    // authorization and is missing when the branch answers.
    EXPECT_EQ(trace_.size(), branched ? 4u : 5u) << path;
  }
  EXPECT_EQ(Send(Message(beast_http::verb::post, "/health")).StatusCode(), 405u)
      << "the branch's own routing answers";
}

TEST_F(ServiceShape, RoutingAnswersMissesWithEmptyBodiesBeforeAuthorization) {
  struct Case {
    beast_http::verb verb;
    const char* path;
    const char* contentType;
    unsigned status;
    const char* allow;
  };
  // The last two rows differ only in the content type: text/plain is refused by routing with 415,
  // while a request without the header is routed and then stopped by authorization with 401.
  const Case cases[] = {
      {beast_http::verb::get, "/nowhere", "", 404, nullptr},
      {beast_http::verb::get, "/api/v1/people/get", "", 405, "POST"},
      {beast_http::verb::post, "/api/v1/people/get", "text/plain", 415, nullptr},
      {beast_http::verb::post, "/api/v1/people/get", "", 401, nullptr},
  };
  for (const auto& test : cases) {
    trace_.clear();
    const auto response = Send(Message(test.verb, test.path, test.contentType));
    EXPECT_EQ(response.StatusCode(), test.status) << test.path;
    EXPECT_EQ(response.Body(), "");
    const auto allow = response.Headers().find(beast_http::field::allow);
    if (test.allow != nullptr) {
      // The iterator is dereferenced next, so a missing header must end the test here.
      ASSERT_NE(allow, response.Headers().end());
      EXPECT_EQ(allow->value(), test.allow);
    } else {
      EXPECT_EQ(allow, response.Headers().end());
    }
    // Compares two truths: five entries must appear exactly when the status is 401. Misses leave
    // the four tracing entries only.
    EXPECT_EQ(trace_.size() == 5u, test.status == 401) << "only a routed request reaches authorization";
  }
}

TEST(Pipeline, WithoutRoutingTheEndIs404AndAStageMayAnswerAlone) {
  PipelineBuilder empty;
  Request request(Message(beast_http::verb::get, "/"));
  EXPECT_EQ(RunPipeline(empty.Build(), request).StatusCode(), 404u);
  PipelineBuilder shortCircuit;
  bool reached = false;
  // The first stage ignores next, so the second one is built into the pipeline but not run.
  shortCircuit.Use([](Request&, const Handler&) { return ReadyAsync(Response(beast_http::status::accepted)); });
  shortCircuit.Use([&reached](Request& r, const Handler& next) {
    reached = true;
    return next(r);
  });
  Request second(Message(beast_http::verb::get, "/"));
  EXPECT_EQ(RunPipeline(shortCircuit.Build(), second).StatusCode(), 202u);
  EXPECT_FALSE(reached);
}

TEST(Request, QueryParametersAreDecodedAndLookedUpWithoutRegardToCase) {
  // The query has seven pieces between the ampersands; the empty one is dropped, which leaves six
  // parameters. %C3%BC is "ü" in UTF-8 and "+" stands for a space, while %zz is no valid escape
  // and stays as written.
  Request request(Message(beast_http::verb::get, "/p/a%20b?schemaId=1&SCHEMAID=2&name=J%C3%BCrgen+M&flag&&empty=&bad=%zz"));
  // The path keeps its escapes, unlike the query values.
  EXPECT_EQ(request.Path(), "/p/a%20b");
  EXPECT_EQ(request.QueryValues("schemaid"), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_EQ(request.QueryValues("name"), std::vector<std::string_view>{"Jürgen M"});
  EXPECT_EQ(request.QueryValues("flag"), std::vector<std::string_view>{""});
  EXPECT_EQ(request.QueryValues("empty"), std::vector<std::string_view>{""});
  EXPECT_EQ(request.QueryValues("bad"), std::vector<std::string_view>{"%zz"});
  EXPECT_TRUE(request.QueryValues("missing").empty());
  EXPECT_EQ(request.QueryParameters().size(), 6u);
  EXPECT_EQ(Request(Message(beast_http::verb::get, "/x")).QueryString(), "");
}

TEST(Request, HeadersBodiesAndItems) {
  auto message = Message(beast_http::verb::post, "/");
  // insert adds a second field even though the names differ only in case; set would replace the
  // first. Header then gives the first value and JoinedHeader both.
  message.insert("X-Correlation-ID", "a");
  message.insert("x-correlation-id", "b");
  message.body() = "{}";
  // Sets Content-Length from the body, here 2, so it has to come after the body is assigned.
  message.prepare_payload();
  Request request(std::move(message));
  EXPECT_EQ(request.Header("X-CORRELATION-ID"), "a");
  EXPECT_EQ(request.JoinedHeader("X-Correlation-ID"), "a,b");
  EXPECT_EQ(request.JoinedHeader("Missing"), std::nullopt);
  EXPECT_TRUE(request.CanHaveBody());
  EXPECT_FALSE(Request(Message(beast_http::verb::get, "/")).CanHaveBody());
  auto chunked = Message(beast_http::verb::post, "/");
  // A chunked request announces no length, yet it must count as having a body.
  chunked.chunked(true);
  EXPECT_TRUE(Request(std::move(chunked)).CanHaveBody());
  auto empty = Message(beast_http::verb::post, "/");
  // An explicit length of zero means no body, even for a POST.
  empty.set(beast_http::field::content_length, "0");
  EXPECT_FALSE(Request(std::move(empty)).CanHaveBody());

  struct Scope {
    // Held by reference, so the log must be declared before the request that owns the Scope.
    std::vector<std::string>& log;
    std::string name;
    ~Scope() { log.push_back(name); }
  };
  std::vector<std::string> destroyed;
  {
    Request withItems(Message(beast_http::verb::get, "/"));
    EXPECT_EQ(withItems.Items().Find<Scope>(), nullptr);
    // Items are looked up by type, so the Scope and the string below do not get in each other's
    // way.
    withItems.Items().Emplace<Scope>(destroyed, "scope");
    withItems.Items().Emplace<std::string>("text");
    EXPECT_EQ(withItems.Items().Find<Scope>()->name, "scope");
    EXPECT_EQ(*withItems.Items().Find<std::string>(), "text");
  }
  // Exactly one entry shows that the item died with its request and that no second Scope was made
  // and destroyed on the way.
  EXPECT_EQ(destroyed, std::vector<std::string>{"scope"});
}

}  // namespace

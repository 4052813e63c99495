/*
 * Runs Basic authentication through a real server and raw sockets, with the middlewares around one
 * protected and one open route. Serve writes a settings file, builds configuration, routes and
 * pipeline from it and starts the server; Get then sends one request with or without an
 * Authorization header. A log sink shared by the suite records what the server logs, so the tests
 * can check that the reason for a refusal goes to the log and not to the client.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "host/extensions/authentication_pluggin_extensions.hpp"
#include "host/middlewares/correlation_id_middleware.hpp"
#include "host/middlewares/logging_middleware.hpp"
#include "platform/http/test_server.hpp"
#include "platform/logging/log_formatter.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace Http = Platform::Http;
namespace Logging = Platform::Logging;
using Brastoke::Api::Extensions::AuthenticationPlugginExtensions;
using Http::Testing::BodyOf;
using Http::Testing::RawClient;
using Http::Testing::StatusOf;

// Every event as its compact JSON line, for as long as the test runs.
class JsonLines : public Logging::LogSink {
 public:
  // Formats into a local string first, so the lock covers only the append and lines from different
  // server threads don't mix.
  void Emit(const Logging::LogEvent& event) noexcept override {
    std::string line;
    formatter_.Format(event, line);
    std::lock_guard lock(mutex_);
    text_ += line;
  }
  // Returns a copy made under the lock, so a test can search it while the server goes on logging.
  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  Logging::CompactJsonFormatter formatter_;
  mutable std::mutex mutex_;
  std::string text_;
};

constexpr std::string_view kUserPass = "dXNlcjpwYTpzcw==";  // user:pa:ss
constexpr std::string_view kNewUserPass = "YWUkaM59x0YpbvG0";  // admin:secret

// The argument is raw JSON for the "Basic" section, so a test can leave out members such as the
// password.
std::string Settings(std::string_view basic) {
  return R"({"Authentication": {"Basic": )" + std::string(basic) + "}}";
}

// The service's shape around one protected group and one open endpoint, over a settings file that the
// test may change while it serves.
class AuthenticatedPipeline : public testing::Test {
 protected:
  // Call it once per test, before Get. The file has to exist before the configuration is built,
  // and the server starts last because it takes the finished pipeline.
  void Serve(const std::string& settings) {
    folder_.Write("appsettings.json", settings);
    configuration_ = Platform::Config::ConfigurationBuilder().AddJsonFile(folder_.Path() / "appsettings.json", false, true).Build();
    enabled_ = AuthenticationPlugginExtensions::RegisterAuthenticationPluggin(services_, *configuration_);
    auto group = router_.MapGroup("api/v1/schema");
    // Only routes of this group ask for authorization; "/metrics" is mapped on the router itself
    // and stays open.
    AuthenticationPlugginExtensions::RequireAuthorization(group, enabled_);
    group.MapGet("get", [](Http::Request&) { return Http::ReadyAsync(Http::Response::WithBody(Http::beast_http::status::ok, "secret data", "text/plain")); });
    router_.MapGet("/metrics", [](Http::Request&) { return Http::ReadyAsync(Http::Response()); });
    Http::PipelineBuilder pipeline;
    // The correlation id and logging come first, so they also wrap requests that authorization
    // turns away: a 401 still carries its id and its log events. Authorization follows routing, as
    // the matched route tells whether it applies.
    pipeline.UseMiddleware<Brastoke::Api::Middlewares::CorrelationIdMiddleware>()
        .UseMiddleware<Brastoke::Api::Middlewares::LoggingMiddleware>()
        .UseRouting(router_);
    AuthenticationPlugginExtensions::UseAuthorization(pipeline, services_, enabled_);
    server_.emplace(pipeline.Build());
  }

  // Opens a new connection for each request. No value means that the header is not sent at all,
  // which is a different case from a header without credentials.
  std::string Get(std::string_view target, std::optional<std::string_view> authorization) {
    RawClient client(server_->Port());
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n";
    if (authorization) request += "Authorization: " + std::string(*authorization) + "\r\n";
    client.Send(request + "\r\n");
    return client.ReadResponse();
  }

  // The logger is global, so it is set once for the suite. The raw pointer is taken before the
  // sink is moved into the pipeline, which owns it from then on.
  static void SetUpTestSuite() {
    auto sink = std::make_unique<JsonLines>();
    log_ = sink.get();
    std::vector<std::unique_ptr<Logging::LogSink>> sinks;
    sinks.push_back(std::move(sink));
    Logging::Log::SetLogger(std::make_shared<Logging::LoggerPipeline>(Logging::LevelRules{Logging::LogLevel::Information, {}},
                                                                      std::move(sinks), std::nullopt));
  }
  static void TearDownTestSuite() { Logging::Log::CloseAndFlush(); }

  // Does not own the sink, and is not to be used once the suite's logger has been closed.
  static inline JsonLines* log_ = nullptr;
  Tests::TempFolder folder_;
  std::shared_ptr<Platform::Config::Configuration> configuration_;
  Http::AuthenticationServices services_;
  bool enabled_ = false;
  Http::Router router_;
  // Declared last and so destroyed first: the server stops while the router, services and
  // configuration it uses still exist. It is optional because it can only start inside Serve.
  std::optional<Http::Testing::TestServer> server_;
};

TEST_F(AuthenticatedPipeline, ProtectedRoutesAnswer401WithNothingButTheCorrelationIdAndLogWhy) {
  Serve(Settings(R"({"Username": "user", "Password": "pa:ss"})"));
  ASSERT_TRUE(enabled_);
  struct Case {
    std::optional<std::string> authorization;
    std::string reason;  // empty: let through
  };
  // "Token" passes with the right credentials, so the scheme word itself is not compared. The long
  // value makes sure that an oversized header still gets the ordinary 401 and reason.
  const std::vector<Case> cases = {
      {std::nullopt, "Missing Authorization Header"},
      {"Basic " + std::string(kUserPass), ""},
      {"Token " + std::string(kUserPass), ""},
      {"Basic", "Invalid Authorization Header"},
      {"Basic ###", "Invalid Authorization Header"},
      {"Basic dXNlcnBhc3M=", "Invalid Authorization Header"},  // no colon
      {"Basic " + std::string(kNewUserPass), "Invalid Username or Password"},
      {"Basic /w==", "Invalid Authorization Header"},           // one byte that is not UTF-8
      {"Basic " + std::string(30000, 'A'), "Invalid Authorization Header"},
  };
  for (const auto& [authorization, reason] : cases) {
    // Cuts the header to 30 characters, so that the case with 30000 letters doesn't flood a
    // failure message.
    const std::string shown = authorization ? authorization->substr(0, 30) : "(none)";
    // Marks the end of the log, so that the substring taken after the request holds only new
    // events. This relies on the events being written by the time the response has been read.
    const auto before = log_->Text().size();
    const auto response = Get("/api/v1/schema/get", authorization);
    if (reason.empty()) {
      EXPECT_EQ(StatusOf(response), 200) << shown;
      EXPECT_EQ(BodyOf(response), "secret data");
      continue;
    }
    EXPECT_EQ(StatusOf(response), 401) << shown;
    EXPECT_EQ(BodyOf(response), "") << shown;
    // Header names are case-insensitive, so the response is lowered before the search.
    EXPECT_EQ(RawClient::Lower(response).find("www-authenticate"), std::string::npos) << shown;
    EXPECT_NE(RawClient::Lower(response).find("x-correlation-id: "), std::string::npos) << shown;
    EXPECT_EQ(response.find(reason), std::string::npos) << shown;
    const auto logged = log_->Text().substr(before);
    EXPECT_NE(logged.find("\"FailureMessage\":\"" + reason + "\""), std::string::npos) << shown << logged;
    EXPECT_NE(logged.find("\"CorrelationId\":"), std::string::npos) << logged;
    EXPECT_NE(logged.find("was challenged."), std::string::npos) << logged;
  }
  // Searches the log of the whole run: neither the plain password nor the encoded credentials may
  // turn up in it.
  EXPECT_EQ(log_->Text().find("pa:ss"), std::string::npos);
  EXPECT_EQ(log_->Text().find(kUserPass), std::string::npos);
  EXPECT_EQ(StatusOf(Get("/metrics", std::nullopt)), 200);
  // A path under the protected prefix that matches no route gives 404, not 401, since there is no
  // endpoint to demand authorization.
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/none", std::nullopt)), 404);
}

TEST_F(AuthenticatedPipeline, EachRequestIsComparedWithTheSettingsInForceAtIt) {
  Serve(Settings(R"({"Username": "user", "Password": "pa:ss"})"));
  const std::string right = "Basic " + std::string(kUserPass);
  const std::string next = "Basic " + std::string(kNewUserPass);
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/get", right)), 200);
  folder_.Replace("appsettings.json", Settings(R"({"Username": "admin", "Password": "secret"})"));
  // The change of the file is noticed with some delay, so the new credentials are tried until they
  // pass. Only then is it certain that the old ones should fail.
  EXPECT_TRUE(Tests::Eventually([&] { return StatusOf(Get("/api/v1/schema/get", next)) == 200; }));
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/get", right)), 401);
}

// A username alone switches authentication on. Even that name with an empty password is refused,
// so a missing password is not treated as an empty one.
TEST_F(AuthenticatedPipeline, OnlyAUsernameEnablesAuthenticationThatNothingPasses) {
  Serve(Settings(R"({"Username": "user"})"));
  EXPECT_TRUE(enabled_);
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/get", "Basic dXNlcjo=")), 401);  // user:
}

// The "Authentication" section exists but has no "Basic" part, which leaves authentication off. A
// malformed header is then ignored instead of refused.
TEST_F(AuthenticatedPipeline, WithoutTheSectionEveryRouteIsAnonymous) {
  Serve(R"({"Authentication": {"Other": {"Username": "user"}}})");
  EXPECT_FALSE(enabled_);
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/get", std::nullopt)), 200);
  EXPECT_EQ(StatusOf(Get("/api/v1/schema/get", "Basic garbage")), 200);
}

}  // namespace

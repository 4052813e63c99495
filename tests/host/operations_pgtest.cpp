/*
 * Starts the service as a child process and sends it raw HTTP/1.1 text, to check the correlation
 * header, the request log, the health report and access without credentials. A test first calls
 * Start, which writes the settings, launches the process and stores its port; the request helpers
 * then open a new connection to that port for each request. Responses are examined as plain text,
 * and log events are looked up in the standard output of the process. The database is shared by
 * the whole suite, while folder, process and port belong to one test.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "platform/http/test_server.hpp"
#include "support/service_process.hpp"
#include "support/silent_listener.hpp"
#include "support/test_database.hpp"

namespace {

using Platform::Http::Testing::BodyOf;
using Platform::Http::Testing::RawClient;
using Platform::Http::Testing::StatusOf;
using namespace std::chrono_literals;

// Holds one member without the outer braces, because Start places it inside the settings object.
// The same goes for the text variant below.
constexpr std::string_view kJsonLog =
    R"("Serilog": {"MinimumLevel": {"Default": "Debug"}, "WriteTo": [{"Name": "Console", "Args": {"formatter": "Serilog.Formatting.Compact.CompactJsonFormatter, Serilog.Formatting.Compact"}}]})";
constexpr std::string_view kTextLog =
    R"("Serilog": {"MinimumLevel": {"Default": "Debug"}, "WriteTo": [{"Name": "Console", "Args": {"outputTemplate": "LOG {Level:u3} {Message:lj}{NewLine}"}}]})";

// Does no escaping, so the text must be valid inside a JSON string as it stands.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Returns one entry per header line of that name, in order and without regard to letter case, so a
// repeated header stays visible as several values.
std::vector<std::string> HeaderValues(const std::string& response, std::string_view name) {
  std::vector<std::string> values;
  // The two extra characters keep the line break of the last header, which the loop needs to find
  // the end of that line.
  const auto head = response.substr(0, response.find("\r\n\r\n") + 2);
  const auto lowerName = RawClient::Lower(std::string(name)) + ":";
  // Begins behind the first line break, so the status line is not taken for a header.
  for (std::size_t start = head.find("\r\n") + 2, end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const auto line = head.substr(start, end - start);
    if (RawClient::Lower(line.substr(0, lowerName.size())) != lowerName) continue;
    const auto value = line.substr(lowerName.size());
    // Strips the leading spaces; a value that is empty or made up of spaces becomes an empty
    // string and still counts as present.
    values.push_back(value.empty() ? value : value.substr(value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' ')));
  }
  return values;
}

class Operations : public testing::Test {
 protected:
  static void SetUpTestSuite() { database_ = std::make_unique<Tests::TestDatabase>("operations"); }
  static void TearDownTestSuite() { database_.reset(); }

  static std::string Main() { return database_->ConnectionString(); }

  // The extra text lands directly behind the closing brace of the connection strings, so it has to
  // begin with a comma.
  void Start(const std::string& main, const std::string& replica, std::string_view log, std::string extra = {}) {
    folder_.WriteFile("appsettings.json", "{" + std::string(log) + R"(, "ConnectionStrings": {"MainConnection": )" +
                                              Quoted(main) + R"(, "ReplicaConnection": )" + Quoted(replica) + "}" +
                                              extra + "}");
    // Replaces a process left from an earlier call, which is destroyed before the new one is
    // built; the port must therefore be fetched again.
    process_.emplace(folder_, std::vector<std::string>{});
    port_ = process_->Port();
  }

  std::string Send(const std::string& request) {
    RawClient client(port_, 15s);
    client.Send(request);
    return client.ReadResponse();
  }

  // Each header passed in must bring its own line break, since the blank line that ends the head
  // follows at once.
  std::string Get(std::string_view target, std::string headers = {}, std::string_view method = "GET") {
    return Send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
  }

  std::string Output() { return process_->StandardOutput(); }

  static inline std::unique_ptr<Tests::TestDatabase> database_;
  Tests::ServiceFolder folder_;
  // Declared after the folder, so it is destroyed first and the process does not outlive the
  // folder it runs in.
  std::optional<Tests::ServiceProcess> process_;
  unsigned short port_ = 0;
};

TEST_F(Operations, CorrelationIdentifiersAreEchoedAndInTheScopeOfEveryEventOfTheRequest) {
  Start(Main(), "", kJsonLog);
  const auto generated = HeaderValues(Get("/metrics"), "X-Correlation-ID");
  ASSERT_EQ(generated.size(), 1u);
  // The fixed 7 and the [89ab] group are the version and variant digits of a version 7 UUID.
  EXPECT_TRUE(std::regex_match(generated[0], std::regex("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << generated[0];
  EXPECT_NE(HeaderValues(Get("/metrics"), "X-Correlation-ID"), generated);

  const std::string longValue(8000, 'x');
  const std::string bytes = "caf\xC3\xA9 \x80\xFF tab\there";
  // Values must come back byte for byte: empty, 8000 characters long, or with a tab and bytes that
  // are not valid UTF-8. Two headers are echoed as two, not merged.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"X-Correlation-ID: client-text\r\n", {"client-text"}},
      {"x-correlation-id: a\r\nX-Correlation-Id: b\r\n", {"a", "b"}},
      {"X-Correlation-ID:\r\n", {""}},
      {"X-Correlation-ID: " + longValue + "\r\n", {longValue}},
      {"X-Correlation-ID: " + bytes + "\r\n", {bytes}},
  };
  for (const auto& [header, echoed] : cases) {
    // A served path, one below the health path and an unknown one, so the echo does not depend on
    // a route being found.
    for (const auto& target : {"/metrics", "/health/nothing", "/nowhere"}) {
      const auto response = Get(target, header);
      EXPECT_NE(StatusOf(response), 0) << header.substr(0, 40) << target;
      EXPECT_EQ(HeaderValues(response, "X-Correlation-ID"), echoed) << header.substr(0, 40) << target;
    }
  }
  // Two header values are joined with a comma in the log. The wait is needed because the output
  // arrives from another process and can lag behind the response.
  ASSERT_TRUE(process_->WaitForOutput(R"("CorrelationId":"a,b")"));
  const auto output = Output();
  for (const auto& identifier : {generated[0], std::string("client-text"), std::string("a,b"), std::string()}) {
    // A dot does not match a line break, so message and identifier must stand in the same event.
    // The closing quote keeps the empty identifier from matching a longer one.
    const auto begin = std::regex("\"@mt\":\"Request Begin: \\{method\\} \\{path\\} \\| Body: \\{body\\}\".*\"CorrelationId\":\"" +
                                  identifier + "\"");
    EXPECT_TRUE(std::regex_search(output, begin)) << identifier;
  }
}

TEST_F(Operations, RequestLoggingReadsTheBodyOnceAtDebugAndAClientLeavingMidBodyIsOneWarning) {
  Start(Main(), "", kTextLog);
  const auto response = Send("POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(StatusOf(response), 404);
  // The same five bytes as before, but without a length announced in advance.
  const auto chunked = Send("POST /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(StatusOf(chunked), 404);
  EXPECT_TRUE(process_->WaitForOutput("LOG DBG Request Completed: POST /nowhere | Body: hello | Duration: "));
  // The line break in the searched text pins the body as empty; "Body: hello" would not match.
  EXPECT_TRUE(process_->WaitForOutput("LOG DBG Request Begin: POST /nowhere | Body: \n")) << Output();

  {
    RawClient leaving(port_);
    // Announces 100 bytes and sends 11, so the service is left waiting for the rest of the body.
    leaving.Send("POST /api/v1/schema/create HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"partial\":");
    // Gives the service time to start reading before the connection closes.
    std::this_thread::sleep_for(200ms);
    leaving.Close();
  }
  ASSERT_TRUE(process_->WaitForOutput("HeadersTimeout/KeepAliveTimeout")) << Output();
  const auto output = Output();
  EXPECT_TRUE(std::regex_search(output, std::regex("LOG WRN \\[KestrelTimeout\\] ConnectionId=[0-9A-V]{13} "
                                                   "Path=/api/v1/schema/create HeadersTimeout/KeepAliveTimeout\n")))
      << output;
  // A body that was cut off produces the warning and no Begin event.
  EXPECT_EQ(output.find("Request Begin: POST /api/v1/schema/create"), std::string::npos);
  EXPECT_EQ(StatusOf(Get("/metrics")), 200);
}

TEST_F(Operations, HealthReportsTheMainDatabaseOnAnyMethodOnItsOwnPaths) {
  Start(Main(), "", kJsonLog, R"(, "Deployment": {"CompanyName": "Example & Co", "CompanyUrl": "https://example.test/"})");
  // The ampersand must appear unescaped. Durations have to stay below ten seconds, and their
  // fraction is optional because .NET leaves it out when it is zero; the timestamp has seven
  // digits in any case.
  const std::regex report(
      R"(\{"applicationId":"3a14f79e-d908-410d-91a4-709714bbd4ab","applicationName":"VeltraneApi",)"
      R"("companyName":"Example & Co","companyUrl":"https://example.test/","version":"0.6.0025","status":"Healthy",)"
      R"("totalDuration":"00:00:0\d(\.\d{7})?","reports":\[\{"name":"PostgresqlMain","status":"Healthy",)"
      R"("description":"","duration":"00:00:0\d(\.\d{7})?"\}\],"timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{7}Z"\})");
  // Method, letter case, one trailing slash and a query string make no difference to the path.
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/health"}, {"POST", "/health"}, {"DELETE", "/HEALTH"}, {"GET", "/Health/"}, {"GET", "/health?x=1"}}) {
    const auto response = Get(target, {}, method);
    EXPECT_EQ(StatusOf(response), 200) << method << target;
    EXPECT_EQ(HeaderValues(response, "Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(HeaderValues(response, "Cache-Control"), std::vector<std::string>{"no-store, no-cache"});
    EXPECT_TRUE(std::regex_match(BodyOf(response), report)) << BodyOf(response);
  }
  for (const auto& target : {"/health/extra", "/healthz", "/health//"}) {
    const auto response = Get(target);
    EXPECT_EQ(StatusOf(response), 404) << target;
    EXPECT_EQ(BodyOf(response), "") << target;
  }
}

TEST_F(Operations, HealthIs503WhenADatabaseIsDownOrNeverAnswersAndOtherRequestsGoOn) {
  // One unreachable database makes the whole report unhealthy, while the entry for the main one
  // stays healthy.
  Start(Main(), "Host=127.0.0.1;Port=1;Database=postgres;Username=postgres", kJsonLog);
  const auto down = Get("/health");
  EXPECT_EQ(StatusOf(down), 503);
  EXPECT_NE(BodyOf(down).find(R"("status":"Unhealthy","totalDuration")"), std::string::npos);
  EXPECT_NE(BodyOf(down).find(R"({"name":"PostgresqlMain","status":"Healthy")"), std::string::npos) << BodyOf(down);
  EXPECT_NE(BodyOf(down).find(R"({"name":"PostgresqlReplica","status":"Unhealthy","description":"")"), std::string::npos);
  process_->Signal(SIGTERM);
  ASSERT_EQ(process_->WaitForExit(), 0);

  Tests::SilentListener silent;
  // The 60 second connection timeout is far above the upper bound checked below, so it must be the
  // health check's own limit that ends the wait.
  Start("Host=127.0.0.1;Port=" + std::to_string(silent.Port()) + ";Database=postgres;Username=postgres;Timeout=60", "",
        kJsonLog);
  std::string hanging;
  const auto start = std::chrono::steady_clock::now();
  // The thread writes the response into a local variable, which is read only after the join.
  std::thread health([&] { hanging = Get("/health"); });
  // Lets the health request get under way, so the next request really runs beside it.
  std::this_thread::sleep_for(500ms);
  const auto meanwhile = std::chrono::steady_clock::now();
  EXPECT_EQ(StatusOf(Get("/metrics")), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - meanwhile, 1s);
  health.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(StatusOf(hanging), 503);
  EXPECT_NE(BodyOf(hanging).find(R"("description":"A timeout occurred while running check.")"), std::string::npos)
      << BodyOf(hanging);
  // Together the bounds show that the check gives up after about five seconds, neither at once nor
  // after 60.
  EXPECT_GE(elapsed, 4900ms);
  EXPECT_LT(elapsed, 8s);
}

TEST_F(Operations, OperationsEndpointsNeedNoCredentialsWhenAuthenticationIsOn) {
  // Turns on basic authentication; the requests below carry no Authorization header.
  Start(Main(), "", kJsonLog, R"(, "Authentication": {"Basic": {"Username": "user", "Password": "secret"}})");
  EXPECT_EQ(StatusOf(Get("/health")), 200);
  EXPECT_EQ(StatusOf(Get("/metrics")), 200);
}

}  // namespace

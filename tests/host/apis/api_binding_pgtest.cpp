/*
 * Sends requests that cannot be bound to a running service and checks status, body and the events
 * on its standard output. The first three tests share the service started by ApiTest, and the last
 * starts a second process in the development environment to compare the answers. Requests that
 * Send cannot express, such as one with a false length, are written out as raw HTTP text.
 */
#include <gtest/gtest.h>

#include "api_fixture.hpp"

namespace {

using Tests::Answer;

constexpr std::string_view kId = "0190f3c2-5b1e-7c3a-9d4f-2a6b8c0e1f35";

class ApiBinding : public Tests::ApiTest {};

// Each binding failure ends with its bare status and no body, logged as its event; what binds goes on.
TEST_F(ApiBinding, FailuresAnswerTheirBareStatusAndLogTheirEvent) {
  struct Case {
    std::string method;
    std::string target;
    std::optional<std::string> body;
    std::optional<std::string> contentType;
    int status;
    // Otherwise one digit for the event id, a space and the message text. The loop below splits it
    // by position, so an id of two digits would not fit.
    std::string event;  // "" when none is looked for
  };
  const std::string id(kId);
  const std::string noBody =
      "Required parameter \"CreateSchemasCommand command\" was not provided from body.";
  // An empty body, a JSON null and no body at all count alike as a missing parameter. A missing
  // content type matters only when there is a body: "{}" without one gives 415, no body gives 400.
  // A repeated schemaId is joined with a comma and then fails to bind as one value. The export of
  // "{}" does bind and fails later, hence its 500.
  const std::vector<Case> cases = {
      {"POST", "/api/v1/schema/create", "", "application/json", 400, "4 " + noBody},
      {"POST", "/api/v1/schema/create", "null", "application/json", 400, "4 " + noBody},
      {"POST", "/api/v1/schema/create", std::nullopt, std::nullopt, 400, "4 " + noBody},
      {"POST", "/api/v1/schema/create", "{}", std::nullopt, 415,
       "6 Expected a supported JSON media type but got \"(none)\"."},
      {"POST", "/api/v1/schema/create", "{}", "text/plain", 415, ""},
      {"POST", "/api/v1/schema/create", "{", "application/json", 400,
       "2 Failed to read parameter \"CreateSchemasCommand command\" from the request body as JSON."},
      {"POST", "/api/v1/schema/create", "{\"schemas\": 5}", "application/json", 400,
       "2 Failed to read parameter \"CreateSchemasCommand command\" from the request body as JSON."},
      {"GET", "/api/v1/schema/anything", std::nullopt, std::nullopt, 400,
       "4 Required parameter \"Guid schemaId\" was not provided from query string."},
      {"GET", "/api/v1/schema/anything?schemaId=", std::nullopt, std::nullopt, 400,
       "4 Required parameter \"Guid schemaId\" was not provided from query string."},
      {"GET", "/api/v1/schema/anything?schemaId=abc", std::nullopt, std::nullopt, 400,
       "3 Failed to bind parameter \"Guid schemaId\" from \"abc\"."},
      {"GET", "/api/v1/schema/anything?schemaId=" + id + "&schemaId=" + id, std::nullopt, std::nullopt, 400,
       "3 Failed to bind parameter \"Guid schemaId\" from \"" + id + "," + id + "\"."},
      {"GET", "/api/v1/some-slug/get?masterDataId=" + id + "&versionId=abc", std::nullopt, std::nullopt, 400,
       ""},
      {"GET", "/api/v1/some-slug/get?versionId=abc", std::nullopt, std::nullopt, 400,
       "4 Required parameter \"Guid masterDataId\" was not provided from query string."},
      {"POST", "/api/v1/some-slug/export", "{", "application/json", 400,
       "2 Failed to read parameter \"ExportMasterDatasQuery query\" from the request body as JSON."},
      {"POST", "/api/v1/some-slug/export", "{}", "application/json", 500, ""},
      {"PUT", "/api/v1/schema/create", "{}", "application/json", 405, ""},
  };
  for (const auto& [method, target, body, contentType, status, event] : cases) {
    const auto label = method + " " + target + " " + body.value_or("(no body)");
    // Measured before sending, so that output already read for earlier cases cannot satisfy the
    // search.
    const auto offset = Output().size();
    const Answer answer = Send(method, target, body, contentType);
    EXPECT_EQ(answer.Status, status) << label;
    EXPECT_EQ(answer.Body, "") << label;
    EXPECT_FALSE(answer.HasHeader("Content-Type")) << label;
    if (!event.empty()) {
      // For "4 Required parameter ..." this looks for "LOG DBG { Id: 4", the start of a line in
      // the output template of ApiService, and the next line looks for the text from position 2
      // on.
      EXPECT_TRUE(OutputShows(offset, "LOG DBG { Id: " + event.substr(0, 1))) << label;
      EXPECT_TRUE(OutputShows(offset, event.substr(2))) << label;
    }
  }
}

TEST_F(ApiBinding, ABodyOverTheLimitIs413) {
  const auto offset = Output().size();
  // Only one byte follows the announced 30000001, so the refusal rests on the declared length.
  // Send could not do this, as it takes Content-Length from the actual body.
  const std::string request =
      "POST /api/v1/schema/create HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: 30000001\r\n\r\n{";
  const auto answer = Tests::ParseAnswer(Tests::HttpExchange(Port(), request));
  EXPECT_EQ(answer.Status, 413);
  EXPECT_TRUE(OutputShows(offset, "Reading the request body failed with an IOException."));
}

TEST_F(ApiBinding, JsonMediaTypesOtherThanApplicationJsonAndCharsetsBind) {
  for (const std::string contentType : {"application/problem+json", "APPLICATION/JSON; charset=utf-8",
                                        "application/json; charset=\"UTF-16\""}) {
    // Only the last content type contains "16"; its charset is also quoted and in capitals, which
    // must not matter.
    const bool utf16 = contentType.find("16") != std::string::npos;
    // The four bytes are "{}" in UTF-16, low byte first and without a byte order mark. The
    // explicit length is needed because a string built from the bare literal would stop at the
    // first zero byte and hold only "{".
    const std::string body = utf16 ? std::string("{\0}\0", 4) : "{}";
    const auto answer = Send("POST", "/api/v1/schema/get", body, contentType);
    EXPECT_EQ(answer.Status, 200) << contentType << " " << answer.Body;
  }
}

// In the development environment binding failures are raised, so the server's development error page
// answers them with their status and message; a malformed optional version is still a bare 400.
TEST_F(ApiBinding, TheDevelopmentEnvironmentRaisesTheFailures) {
  // Declared before the process that uses it, so it is destroyed after that process. The settings
  // point to the database of the suite's own service.
  Tests::ServiceFolder folder;
  folder.WriteFile("appsettings.json", R"({"ConnectionStrings": {"MainConnection": ")" + ConnectionString() +
                                           R"("}, "Serilog": {"MinimumLevel": "Warning"}})");
  Tests::ServiceProcess development(folder, {}, {{"ASPNETCORE_ENVIRONMENT", "Development"}});
  const auto port = development.Port();
  // Send always talks to the suite's service, so requests to this second process need their own
  // port.
  const auto send = [&](const std::string& request) {
    return Tests::ParseAnswer(Tests::HttpExchange(port, request));
  };
  const auto missing = send("GET /api/v1/schema/x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(missing.Status, 400);
  EXPECT_NE(missing.Body.find("Required parameter \"Guid schemaId\" was not provided from query string."),
            std::string::npos)
      << missing.Body;
  const auto noType = send(
      "POST /api/v1/schema/create HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(noType.Status, 415);
  // The raised message shows the missing type as empty quotes, where the logged event in the first
  // test says "(none)".
  EXPECT_NE(noType.Body.find("Expected a supported JSON media type but got \"\"."), std::string::npos)
      << noType.Body;
  // masterDataId is valid here, so the malformed versionId is the only thing that can fail.
  const auto badVersion = send("GET /api/v1/x/get?masterDataId=" + std::string(kId) +
                               "&versionId=abc HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(badVersion.Status, 400);
  EXPECT_EQ(badVersion.Body, "");
}

}  // namespace

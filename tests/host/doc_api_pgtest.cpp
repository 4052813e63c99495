/*
 * Starts the service as a separate process and checks the OpenAPI document it serves at "/doc".
 * Rows are written straight into the database with SQL while the process runs, and the document
 * must change with them from one request to the next. Settings reach the process through a file
 * written beforehand, and Split takes the raw answers apart. A second test without a database
 * checks that a failed read of the definitions becomes a 500.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/json_lists.hpp"
#include "platform/json/parser.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace {

namespace Json = Platform::Json;
using Tests::HttpRequest;
using Tests::Names;
using Tests::ServiceFolder;
using Tests::ServiceProcess;
using Tests::Strings;

// Shared by the schema row and the definitions that point to it.
constexpr std::string_view kSchemaId = "6f1c2d3e-0000-4000-8000-000000000001";

struct HttpAnswer {
  std::string StatusLine;
  std::string Headers;
  std::string Body;
};

// For "HTTP/1.1 200 OK\r\nA: b\r\n\r\n{}" the first break is at 15 and the blank line at 21, so
// the headers are the 4 characters from 17 and the body starts at 25. The last header loses its
// line break. An answer without a blank line is returned whole as the status line, so that a
// failed comparison prints it.
HttpAnswer Split(const std::string& raw) {
  const auto headersEnd = raw.find("\r\n\r\n");
  const auto statusEnd = raw.find("\r\n");
  if (headersEnd == std::string::npos) return {raw, "", ""};
  return {raw.substr(0, statusEnd), raw.substr(statusEnd + 2, headersEnd - statusEnd - 2),
          raw.substr(headersEnd + 4)};
}

// The connection string goes into the JSON unescaped, so it must not hold quotes or backslashes.
// The server URL comes back in the document's "servers".
std::string Settings(const std::string& mainConnection) {
  return R"({"ConnectionStrings": {"MainConnection": ")" + mainConnection +
         R"("}, "Deployment": {"ServerUrl": "https://api.test.example"},)"
         R"("Serilog": {"MinimumLevel": "Warning", "WriteTo": [{"Name": "Console"}]}})";
}

// The slug is the lowercased name, so "Customer" is served under "/api/v1/customer". Values are
// pasted into the statement as they are and must not contain single quotes.
void AddDefinition(const Tests::TestDatabase& database, std::string_view id, std::string_view name,
                   std::string_view filters) {
  Tests::QueryScalar(
      database.LibpqConnectionString(),
      "INSERT INTO entity_definition (entity_definition_id, name, slug, keys, filters, is_active, "
      "schema_id, created_at) VALUES ('" +
          std::string(id) + "', '" + std::string(name) + "', lower('" + std::string(name) + "'), '[]', '" +
          std::string(filters) + "', true, '" + std::string(kSchemaId) + "', now())");
}

class DocApiTest : public testing::Test {
 protected:
  // The database member is already built when this body runs, so its connection string can go into
  // the settings file before a test starts the process.
  DocApiTest() : database_("doc_api") {
    folder_.WriteFile("appsettings.json", Settings(database_.ConnectionString()));
  }

  Tests::TestDatabase database_;
  ServiceFolder folder_;
};

TEST_F(DocApiTest, TheDocumentFollowsTheDefinitionsStoredAtEachRequest) {
  // One process serves both requests below, so a document kept from the first would fail the
  // second. Being local, it also ends before the fixture drops its members.
  ServiceProcess process(folder_, {}, {{"ASPNETCORE_ENVIRONMENT", "Development"}});
  const auto port = process.Port();

  const auto empty = Split(HttpRequest(port, "GET", "/doc"));
  ASSERT_EQ(empty.StatusLine, "HTTP/1.1 200 OK") << empty.Body << process.StandardOutput();
  // The line break in the search text rules out a charset suffix. It also needs another header to
  // follow, because Split drops the final break.
  EXPECT_NE(empty.Headers.find("Content-Type: application/json\r\n"), std::string::npos) << empty.Headers;
  const auto emptyDocument = Json::Parse(empty.Body);
  EXPECT_EQ(emptyDocument["openapi"], Json::Value("3.1.2"));
  // With no definitions stored, only the fixed schema and definition paths remain.
  EXPECT_EQ(Names(emptyDocument["paths"]),
            (std::vector<std::string>{"/api/schema/get", "schema/create", "schema/update",
                                      "/api/entity-definition/get", "entity-definition/create",
                                      "entity-definition/update"}));
  EXPECT_TRUE(emptyDocument["x-tagGroups"][2]["tags"].AsArray().empty());
  EXPECT_EQ(emptyDocument["servers"][0]["url"], Json::Value("https://api.test.example"));

  // Written with SQL and not through the service, so the process can learn of the row only by
  // reading the database.
  Tests::QueryScalar(
      database_.LibpqConnectionString(),
      "INSERT INTO \"schema\" (schema_id, definition_id, definition_version, definition, is_active) "
      "VALUES ('" +
          std::string(kSchemaId) +
          "', 'https://example.com/customer', '1', "
          "'{\"$id\": \"https://example.com/customer\", \"type\": \"object\"}', true)");
  AddDefinition(
      database_, "6f1c2d3e-0000-4000-8000-000000000002", "Customer",
      R"([{"Name": "email", "PropertyPath": "$.email"}, {"Name": "country", "PropertyPath": "$.country"}])");
  AddDefinition(database_, "6f1c2d3e-0000-4000-8000-000000000003", "Order", "[]");

  const auto full = Split(HttpRequest(port, "GET", "/doc"));
  ASSERT_EQ(full.StatusLine, "HTTP/1.1 200 OK") << full.Body << process.StandardOutput();
  const auto document = Json::Parse(full.Body);
  const auto& paths = document["paths"];
  // Six fixed paths plus three for each of the two definitions make 12.
  EXPECT_EQ(paths.AsObject().Size(), 12u);
  auto tags = Strings(document["x-tagGroups"][2]["tags"]);
  // Sorted because the order of the definitions is not part of what is checked.
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tags, (std::vector<std::string>{"Customer", "Order"}));
  for (const auto* path : {"/api/v1/customer/get", "/api/v1/customer/create", "/api/v1/customer/update"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Strings(paths[path]["post"]["tags"]), std::vector<std::string>{"Customer"});
  }
  // The examples are the names of the stored filters, in their stored order.
  EXPECT_EQ(
      Strings(paths["/api/v1/customer/get"]["post"]["requestBody"]["content"]["application/json"]["schema"]
                   ["properties"]["query"]["properties"]["filter"]["properties"]["field"]["examples"]),
      (std::vector<std::string>{"email", "country"}));
  EXPECT_EQ(paths["/api/v1/order/update"]["post"]["summary"], Json::Value("Update Order"));
}

TEST(DocApiWithoutDatabase, AFailedReadOfTheDefinitionsIsTheServersError) {
  ServiceFolder folder;
  // A port of the local machine that nothing listens on refuses the connection at once.
  folder.WriteFile("appsettings.json",
                   Settings("Host=127.0.0.1;Port=1;Database=none;Username=none;Password=none;Timeout=2"));
  // The process must start and report its port although the database can't be reached; only the
  // request for the document fails.
  ServiceProcess process(folder, {});
  const auto answer = Split(HttpRequest(process.Port(), "GET", "/doc"));
  EXPECT_EQ(answer.StatusLine, "HTTP/1.1 500 Internal Server Error") << answer.Body;
}

}  // namespace

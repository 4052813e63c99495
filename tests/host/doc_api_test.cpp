#include "host/apis/doc_api.hpp"

#include <gtest/gtest.h>

#include "host/json_lists.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace Brastoke::Api::Apis {
namespace {

namespace Json = Platform::Json;
using Domains::Entities::EntityDefinition;
using Tests::Names;
using Tests::Strings;
using Definitions = Brastoke::Domains::Repositories::StoredEntityDefinitions;

std::shared_ptr<const EntityDefinition> Definition(std::string name, std::string slug,
                                                   std::vector<std::string> filterNames) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Name = std::move(name);
  definition->Slug = std::move(slug);
  for (auto& filterName : filterNames) definition->Filters.push_back({std::move(filterName), "$.x"});
  return definition;
}

DocumentationSettings Settings(std::vector<std::pair<std::string, std::string>> values = {}) {
  const auto configuration = Platform::Config::ConfigurationBuilder().AddInMemory(std::move(values)).Build();
  return DocumentationSettings::FromConfiguration(*configuration);
}

Json::Value DocumentJson(const Definitions& definitions, const DocumentationSettings& settings = Settings()) {
  return Json::Parse(DocApi::BuildDocument(definitions, settings).SerializeAsV31());
}

const Json::Value& RequestSchema(const Json::Value& document, std::string_view path) {
  return document["paths"][path]["post"]["requestBody"]["content"]["application/json"]["schema"];
}

const Json::Value& OkSchema(const Json::Value& document, std::string_view path) {
  return document["paths"][path]["post"]["responses"]["200"]["content"]["application/json"]["schema"];
}

const std::vector<std::string> kFixedPaths{
    "/api/schema/get",          "schema/create",           "schema/update", "/api/entity-definition/get",
    "entity-definition/create", "entity-definition/update"};

TEST(DocApi, WithoutDefinitionsTheDocumentHasTheSixFixedOperations) {
  const auto document = DocumentJson({});
  EXPECT_EQ(document["openapi"], Json::Value("3.1.2"));
  EXPECT_EQ(Names(document), (std::vector<std::string>{"openapi", "info", "servers", "paths", "components",
                                                       "security", "x-tagGroups"}));
  EXPECT_EQ(Names(document["paths"]), kFixedPaths);

  const auto& groups = document["x-tagGroups"];
  ASSERT_EQ(groups.AsArray().size(), 3u);
  EXPECT_EQ(groups[0], Json::Parse(R"({"name":"Schemas","tags":["Schemas Api"]})"));
  EXPECT_EQ(groups[1], Json::Parse(R"({"name":"Entity Definition","tags":["Entity Definition Api"]})"));
  EXPECT_EQ(groups[2], Json::Parse(R"({"name":"Entities","tags":[]})"));
  EXPECT_EQ(document["security"], Json::Parse(R"([{"BasicAuth":[]},{"Bearer":[]}])"));
  EXPECT_EQ(document["components"]["securitySchemes"]["BasicAuth"],
            Json::Parse(R"({"type":"http","description":"Basic Authentication using username and password.",)"
                        R"("scheme":"basic"})"));
  EXPECT_EQ(Names(document["components"]["securitySchemes"]["Bearer"]),
            (std::vector<std::string>{"type", "description", "scheme", "bearerFormat"}));
}

TEST(DocApi, FixedOperationsCarryTheirIdsSummariesAndTags) {
  const auto document = DocumentJson({});
  struct Case {
    std::string_view path;
    const char* operationId;
    std::string_view summary;
    std::string_view tag;
  };
  const Case cases[] = {
      {"/api/schema/get", "SchemaGet", "Get Schemas", "Schemas Api"},
      {"schema/create", nullptr, "Create Schema", "Schemas Api"},
      {"schema/update", nullptr, "Update Schema", "Schemas Api"},
      {"/api/entity-definition/get", "EntityDefinitionsGet", "Get Entity Defintions",
       "Entity Definition Api"},
      {"entity-definition/create", nullptr, "Create Entity Definitions", "Entity Definition Api"},
      {"entity-definition/update", nullptr, "Update Entity Definitions", "Entity Definition Api"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.path);
    const auto& operation = document["paths"][testCase.path]["post"];
    EXPECT_EQ(operation["summary"].AsString(), testCase.summary);
    EXPECT_EQ(Strings(operation["tags"]), std::vector<std::string>{std::string(testCase.tag)});
    EXPECT_EQ(operation["operationId"],
              testCase.operationId ? Json::Value(testCase.operationId) : Json::Value::Undefined());
    EXPECT_EQ(operation["requestBody"]["required"], Json::Value(true));
    EXPECT_EQ(Names(operation["responses"]), (std::vector<std::string>{"200", "400", "500"}));
    EXPECT_TRUE(operation["responses"]["200"]["description"].IsNull());
    EXPECT_EQ(operation["responses"]["400"], operation["responses"]["500"]);
    EXPECT_EQ(operation["responses"]["500"]["content"]["application/json"]["schema"]["properties"]["error"]
                       ["properties"]["code"]["example"],
              Json::Value("90001"));
  }
  EXPECT_EQ(Names(OkSchema(document, "/api/schema/get")["properties"]["schemas"]["items"]["properties"]),
            (std::vector<std::string>{"id", "isActive", "definition", "keys", "filters", "insertedAt",
                                      "updatedAt"}));
  EXPECT_EQ(Names(RequestSchema(document, "schema/create")["properties"]),
            (std::vector<std::string>{"id", "isActive", "definition", "keys", "filters"}));
  EXPECT_EQ(
      Names(OkSchema(document, "entity-definition/update")["properties"]["schema"]["properties"]),
      (std::vector<std::string>{"id", "name", "isActive", "schema", "entityReferences", "keys", "filters"}));
  EXPECT_EQ(Strings(RequestSchema(document,
                                  "/api/entity-definition/get")["properties"]["query"]["properties"]["filter"]
                                                               ["properties"]["field"]["examples"]),
            (std::vector<std::string>{"id", "name", "isActive", "slug"}));
}

TEST(DocApi, EveryDefinitionAddsThreeOperationsWithItsFieldsAndTag) {
  const auto document = DocumentJson(
      {Definition("Customer", "customer", {"email", "country"}), Definition("Order", "order", {})});
  auto expectedPaths = kFixedPaths;
  for (const auto* path : {"/api/v1/customer/get", "/api/v1/customer/create", "/api/v1/customer/update",
                           "/api/v1/order/get", "/api/v1/order/create", "/api/v1/order/update"}) {
    expectedPaths.push_back(path);
  }
  EXPECT_EQ(Names(document["paths"]), expectedPaths);
  EXPECT_EQ(Strings(document["x-tagGroups"][2]["tags"]), (std::vector<std::string>{"Customer", "Order"}));

  for (const auto* operation : {"get", "create", "update"}) {
    const auto& post = document["paths"][std::string("/api/v1/customer/") + operation]["post"];
    EXPECT_EQ(Strings(post["tags"]), std::vector<std::string>{"Customer"});
    EXPECT_TRUE(post["operationId"].IsUndefined());
  }
  EXPECT_EQ(document["paths"]["/api/v1/customer/get"]["post"]["summary"], Json::Value("Get Customer"));
  EXPECT_EQ(document["paths"]["/api/v1/order/update"]["post"]["summary"], Json::Value("Update Order"));

  // The request's query nests one level, the result's query two.
  const auto& requestQuery = RequestSchema(document, "/api/v1/customer/get")["properties"]["query"];
  const std::vector<std::string> fields{"email", "country"};
  EXPECT_EQ(Strings(requestQuery["properties"]["filter"]["properties"]["field"]["examples"]), fields);
  const auto& nested = requestQuery["properties"]["and"]["items"];
  EXPECT_EQ(Strings(nested["properties"]["filter"]["properties"]["field"]["examples"]), fields);
  EXPECT_TRUE(nested["properties"]["and"]["items"].IsUndefined());
  EXPECT_TRUE(nested["properties"]["and"]["type"] == Json::Value("array"));
  const auto& resultQuery = OkSchema(document, "/api/v1/customer/get")["properties"]["query"];
  EXPECT_TRUE(resultQuery["properties"]["and"]["items"]["properties"]["and"]["items"].IsObject());
  EXPECT_TRUE(
      resultQuery["properties"]["and"]["items"]["properties"]["and"]["items"]["properties"]["and"]["items"]
          .IsUndefined());
  EXPECT_TRUE(RequestSchema(document, "/api/v1/order/get")["properties"]["query"]["properties"]["filter"]
                                                          ["properties"]["field"]["examples"]
                                                              .IsUndefined());

  const auto& createItems =
      RequestSchema(document, "/api/v1/customer/create")["properties"]["entities"]["items"];
  EXPECT_EQ(Strings(createItems["required"]), std::vector<std::string>{"payload"});
  EXPECT_EQ(Names(createItems["properties"]), (std::vector<std::string>{"id", "version", "payload"}));
  EXPECT_EQ(Strings(RequestSchema(document,
                                  "/api/v1/customer/update")["properties"]["entities"]["items"]["required"]),
            (std::vector<std::string>{"id", "versionId", "payload"}));
  EXPECT_EQ(Strings(RequestSchema(document, "/api/v1/customer/update")["required"]),
            std::vector<std::string>{"entities"});
  const auto& resultItems = OkSchema(document, "/api/v1/customer/create")["properties"]["entities"]["items"];
  EXPECT_TRUE(resultItems["required"].IsUndefined());
  EXPECT_EQ(Names(resultItems["properties"]),
            (std::vector<std::string>{"id", "version", "payload", "insertedAt", "updatedAt"}));
}

TEST(DocApi, FixedTextsKeepTheirLineBreaksIndentationAndQuotationMarks) {
  const std::string text =
      DocApi::BuildDocument({Definition("Customer", "customer", {})}, Settings()).SerializeAsV31();
  for (
      const std::string_view fragment : {
          R"("description":"Defines a single filter condition or a group of conditions used to query or restrict )"
          R"(data.<br />\r\n            Each filter specifies a field, an operator, and a value to compare )"
          R"(against.<br />\r\n            Filters can be combined using logical properties such as and and or to )"
          R"(form complex expressions.")",
          R"("operator":{"type":"string","oneOf":[{"const":"eq","type":"string","description":"Equal"},)",
          R"j({"const":"ilike","type":"string","description":"Case-insensitive pattern match (ILIKE)"}],)j",
          R"("value":{"type":["number","string"],)",
          "\"description\":\"\xE2\x80\x9CIndicates whether this entity definition is the active version in "
          "the "
          "system.\"",
          "\"description\":\"UUID that uniquely identifies the entity\xE2\x80\x99s revision state.\"",
          R"("version":{"type":"number","description":"Schema version number. ","example":"1"})",
          R"("propertyPaths":{"type":"array","items":{"examples":["$.id","$.address[*].city"],"type":"string"},)",
          R"("description":"API for managing **dynamic schemas** and master data.<br><br>\r\nThis API allows you )"
          R"(to:\r\n- Create, update, and delete schemas  \r\n- Manage keys, filters, and definitions  \r\n- Use )"
          R"(authentication (Basic or JWT)  \r\n\r\n)",
          R"("x-logo":{"url":"https://brastoke.cloud/logo.png","backgroundColor":"#FFFFFF","altText":"Veltrane"}})",
          R"("limit":{"type":"integer","description":"Maximum number of records to return in the response.",)"
          R"("example":100})",
      }) {
    EXPECT_NE(text.find(fragment), std::string::npos) << fragment;
  }
}

TEST(DocApi, DeploymentTextsComeFromTheSettings) {
  const auto settings = Settings({{"Deployment:ContactEmail", "api@example.org"},
                                  {"Deployment:CompanyUrl", "https://example.org"},
                                  {"Deployment:LogoUrl", "https://example.org/logo.svg"},
                                  {"Deployment:DeveloperGuideUrl", "https://example.org/guide"},
                                  {"Deployment:ServerUrl", "https://api.example.org"},
                                  {"Deployment:LicenseUrl", "https://example.org/license"},
                                  {"Deployment:RightsNotice:PropertyName", "rights"},
                                  {"Deployment:RightsNotice:Description", "Rights."},
                                  {"Deployment:RightsNotice:Example", "(c) 2030 Example"}});
  const auto document = DocumentJson({}, settings);
  const auto& info = document["info"];
  EXPECT_EQ(info["contact"], Json::Parse(R"({"url":"https://example.org","email":"api@example.org"})"));
  EXPECT_EQ(info["license"], Json::Parse(R"({"name":"Apache-2.0","url":"https://example.org/license"})"));
  EXPECT_EQ(info["x-logo"]["url"], Json::Value("https://example.org/logo.svg"));
  EXPECT_NE(info["description"].AsString().find("(https://example.org/guide)"), std::string::npos);
  EXPECT_EQ(document["servers"],
            Json::Parse(R"([{"url":"https://api.example.org","description":"Server"}])"));

  const auto& definition = RequestSchema(document, "schema/update")["properties"]["definition"];
  EXPECT_EQ(Names(definition["properties"]),
            (std::vector<std::string>{"$id", "$schema", "title", "description", "rights", "license", "type",
                                      "properties"}));
  EXPECT_EQ(definition["properties"]["rights"],
            Json::Parse(R"({"type":"string","description":"Rights.","example":"(c) 2030 Example"})"));
  EXPECT_EQ(definition["properties"]["license"]["example"],
            Json::Parse(R"({"type":"Apache-2.0","url":"https://example.org/license"})"));
  EXPECT_EQ(Strings(definition["required"]),
            (std::vector<std::string>{"$id", "$schema", "title", "type", "properties"}));
}

TEST(DocApi, TwoDefinitionsWithOneSlugAreRefused) {
  EXPECT_THROW(DocApi::BuildDocument({Definition("A", "same", {}), Definition("B", "same", {})}, Settings()),
               Platform::ArgumentException);
}

}  // namespace
}  // namespace Brastoke::Api::Apis

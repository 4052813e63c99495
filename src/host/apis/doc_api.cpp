#include "host/apis/doc_api.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "host/apis/open_api_extensions.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Api::Apis {

namespace {

namespace Json = Platform::Json;
namespace OpenApi = Platform::OpenApi;
using OpenApi::Schema;
using OpenApi::SchemaProperty;
using OpenApi::SchemaPtr;
using OpenApi::SchemaType;

constexpr std::string_view kExampleUuid = "00000000-0000-0000-0000-000000000000";
constexpr std::string_view kSchemasTag = "Schemas Api";
constexpr std::string_view kEntityDefinitionTag = "Entity Definition Api";
constexpr std::string_view kJsonMediaType = "application/json";
constexpr std::string_view kLicenseName = "Apache-2.0";

enum class ApiKind { Create, Update };
enum class MetaForm { Request, Response };

// Whether an item schema carries its creation time and its update time.
struct Timestamps {
  bool CreatedAt = false;
  bool UpdatedAt = false;
};
constexpr Timestamps kBothTimestamps{true, true};
constexpr Timestamps kNoTimestamps{};

std::string_view KindPath(ApiKind kind) {
  return kind == ApiKind::Create ? "create" : "update";
}

std::string_view KindTitle(ApiKind kind) {
  return kind == ApiKind::Create ? "Create" : "Update";
}

Schema Node(SchemaType type, std::optional<std::string> description = std::nullopt,
            std::optional<std::string> format = std::nullopt) {
  Schema schema;
  schema.Type = type;
  schema.Description = std::move(description);
  schema.Format = std::move(format);
  return schema;
}

SchemaPtr Share(Schema schema) {
  return std::make_shared<const Schema>(std::move(schema));
}

Schema WithExample(Schema schema, Json::Value example) {
  schema.Example = std::move(example);
  return schema;
}

Schema WithExamples(Schema schema, std::vector<Json::Value> examples) {
  schema.Examples = std::move(examples);
  return schema;
}

Schema WithRequired(Schema schema, std::vector<std::string> required) {
  schema.Required = std::move(required);
  return schema;
}

SchemaProperty Property(std::string name, SchemaPtr schema) {
  return {std::move(name), std::move(schema)};
}

SchemaProperty Property(std::string name, Schema schema) {
  return Property(std::move(name), Share(std::move(schema)));
}

template <typename... Members>
Schema ObjectSchema(std::optional<std::string> description, Members&&... properties) {
  Schema schema = Node(SchemaType::Object, std::move(description));
  schema.Properties.reserve(sizeof...(properties));
  (schema.Properties.push_back(std::forward<Members>(properties)), ...);
  return schema;
}

Schema ArraySchema(SchemaPtr items, std::optional<std::string> description) {
  Schema schema = Node(SchemaType::Array, std::move(description));
  schema.Items = std::move(items);
  return schema;
}

Schema ArraySchema(Schema items, std::optional<std::string> description) {
  return ArraySchema(Share(std::move(items)), std::move(description));
}

Schema UuidSchema(std::string description) {
  return WithExample(Node(SchemaType::String, std::move(description), "uuid"), Json::Value(kExampleUuid));
}

Schema ChoiceSchema(std::string description, std::vector<std::pair<std::string, std::string>> choices) {
  Schema schema = Node(SchemaType::String, std::move(description));
  for (auto& [value, choiceDescription] : choices) {
    Schema choice = Node(SchemaType::String, std::move(choiceDescription));
    choice.Const = std::move(value);
    schema.OneOf.push_back(Share(std::move(choice)));
  }
  return schema;
}

Schema PathExamples(Schema schema) {
  return WithExamples(std::move(schema), {"$id", "$address[*].city"});
}

void AddTimestamps(Schema& schema, Timestamps timestamps) {
  if (timestamps.CreatedAt) {
    schema.Properties.push_back(
        Property("insertedAt",
                 WithExample(Node(SchemaType::String, "Timestamp when the entity was created", "date-time"),
                             "2023-10-05T14:48:00Z")));
  }
  if (timestamps.UpdatedAt) {
    schema.Properties.push_back(Property(
        "updatedAt",
        WithExample(Node(SchemaType::String, "Timestamp when the entity was last updated", "date-time"),
                    "2023-10-10T09:30:00Z")));
  }
}

Schema KeySchema() {
  return ObjectSchema(
      std::nullopt,
      Property("name", WithExample(Node(SchemaType::String,
                                        "Name of the key. Used as an identifier for the unique constraint."),
                                   "userId")),
      Property("propertyPaths",
               ArraySchema(WithExamples(Node(SchemaType::String), {"$.id", "$.address[*].city"}),
                           "List of property paths that make up the unique key. Each path points to a "
                           "property in the schema.")),
      Property("unique",
               Node(SchemaType::Boolean,
                    "Indicates whether the combination of properties in `propertyPaths` must be unique.")));
}

Schema FilterNameSchema() {
  return WithExample(
      Node(SchemaType::String, "Name of the filter. Used as a unique identifier for the filter."), "userId");
}

Schema SchemaFilterSchema() {
  return ObjectSchema(
      std::nullopt, Property("name", FilterNameSchema()),
      Property(
          "propertyPath",
          PathExamples(Node(SchemaType::String,
                            "The JSON path expression that specifies the property to filter on. This path "
                            "should point to a specific field within the schema's JSON structure."))));
}

Schema EntityDefinitionFilterSchema() {
  return ObjectSchema(
      std::nullopt, Property("name", FilterNameSchema()),
      Property("propertyPath",
               PathExamples(Node(
                   SchemaType::String,
                   "JSONPath expression identifying the property to filter on within the entity data."))));
}

Schema KeysSchema() {
  return ArraySchema(KeySchema(), "Key definitions that determine uniqueness within the schema");
}

Schema SchemaDefinitionSchema(const DocumentationSettings& settings) {
  return WithRequired(
      ObjectSchema(
          "A JSON object representing the schema definition, compliant with the JSON Schema standard. Refer "
          "to "
          "https://json-schema.org for full property documentation.",
          Property("$id", UuidSchema("Canonical identifier for the JSON Schema.")),
          Property("$schema", WithExample(Node(SchemaType::String, "Specifies the JSON Schema version used."),
                                          "https://json-schema.org/draft/2020-12/schema")),
          Property("title", Node(SchemaType::String, "Human-readable title of the schema definition.")),
          Property("description",
                   Node(SchemaType::String, "Human-readable description of the schema definition.")),
          Property(settings.RightsNoticeProperty,
                   WithExample(Node(SchemaType::String, settings.RightsNoticeDescription),
                               settings.RightsNoticeExample)),
          Property("license",
                   WithExample(
                       Node(SchemaType::Object, "Licensing information for the schema definition. ", "json"),
                       Json::Object{{"type", kLicenseName}, {"url", settings.LicenseUrl}})),
          Property("type", WithExample(Node(SchemaType::String, "The base type defined by the JSON Schema."),
                                       "object")),
          Property("properties",
                   Node(SchemaType::Object, "The properties defined in the JSON Schema.", "json"))),
      {"$id", "$schema", "title", "type", "properties"});
}

// S: a schema of the API.
SchemaPtr SchemaProperties(Timestamps timestamps, const DocumentationSettings& settings) {
  Schema schema = ObjectSchema(
      std::nullopt, Property("id", UuidSchema("Unique identifier of the schema.")),
      Property("isActive",
               WithExample(Node(SchemaType::Boolean,
                                "Indicates whether this schema is currently active in the system."),
                           true)),
      Property("definition", SchemaDefinitionSchema(settings)), Property("keys", KeysSchema()),
      Property("filters",
               ArraySchema(SchemaFilterSchema(),
                           "Array of objects. Each item defines a filter that can be used to query data "
                           "from this schema.")));
  AddTimestamps(schema, timestamps);
  return Share(std::move(schema));
}

// D: an entity definition.
SchemaPtr EntityDefinitionProperties(Timestamps timestamps) {
  Schema schema = ObjectSchema(
      std::nullopt, Property("id", UuidSchema("Unique identifier of the entity definition.")),
      Property("name", Node(SchemaType::String, "Unique name of the entity definition.")),
      Property("isActive", WithExample(Node(SchemaType::Boolean,
                                            "\xE2\x80\x9CIndicates whether this entity definition is the "
                                            "active version in the system."),
                                       true)),
      Property(
          "schema",
          WithRequired(
              ObjectSchema(
                  "Schema associated with this entity definition.",
                  Property("id", UuidSchema("Schema id associated with this entity definition")),
                  Property("version", WithExample(Node(SchemaType::Number, "Schema version number. "), "1"))),
              {"id", "version"})),
      Property(
          "entityReferences",
          ObjectSchema(
              "Definitions of references to other entity definitions within this schema.",
              Property("entityDefinitionId", UuidSchema("Identifier of the referenced entity definition.")),
              Property("propertyPath",
                       PathExamples(Node(SchemaType::String,
                                         "JSONPath expression pointing to the property in this schema "
                                         "that contains the reference."))))),
      Property("keys", KeysSchema()),
      Property("filters", ArraySchema(EntityDefinitionFilterSchema(),
                                      "Filters available for querying data for this entity definition.")));
  AddTimestamps(schema, timestamps);
  return Share(std::move(schema));
}

// E: an entity instance.
SchemaPtr EntityInstanceProperties(std::vector<std::string> required, Timestamps timestamps) {
  Schema schema = ObjectSchema(
      std::nullopt, Property("id", UuidSchema("Unique identifier of the entity.")),
      Property("version",
               UuidSchema("UUID that uniquely identifies the entity\xE2\x80\x99s revision state.")),
      Property("payload",
               Node(SchemaType::Object, "Payload containing the entity\xE2\x80\x99s data.", "json")));
  AddTimestamps(schema, timestamps);
  return Share(WithRequired(std::move(schema), std::move(required)));
}

Schema CursorSchema(MetaForm form) {
  if (form == MetaForm::Request) return UuidSchema("Cursor ID used for cursor-based pagination.");
  return ObjectSchema(
      "ID of the last record in the current page. Use this value as the cursor for the next page request.",
      Property("current", UuidSchema("Cursor ID used to retrieve the corresponding page of results.")),
      Property("next", UuidSchema("Cursor ID for retrieving the next page of results.")),
      Property("prev", UuidSchema("Cursor ID for retrieving the previous page of results.")));
}

// M: paging and sorting of a query or of its result.
SchemaPtr MetaOpenApiSchema(MetaForm form) {
  return Share(ObjectSchema(
      "Metadata for pagination and sorting of results.",
      Property("pagination",
               ObjectSchema(
                   "Pagination settings for the query results.", Property("cursor", CursorSchema(form)),
                   Property("limit", WithExample(Node(SchemaType::Integer,
                                                      "Maximum number of records to return in the response."),
                                                 100)),
                   Property("direction", ChoiceSchema("Pagination direction.",
                                                      {{"next", "Fetch the next page of results."},
                                                       {"prev", "Fetch the previous page of results."}})))),
      Property("orderBy",
               ArraySchema(
                   ObjectSchema(
                       std::nullopt, Property("field", Node(SchemaType::String, "Field to sort by")),
                       Property("direction", ChoiceSchema("Sort direction", {{"asc", "Ascending order"},
                                                                             {"desc", "Descending order"}}))),
                   std::nullopt))));
}

OpenApi::Content JsonContent(SchemaPtr schema) {
  OpenApi::Content content;
  content.emplace_back(kJsonMediaType, OpenApi::MediaType{std::move(schema)});
  return content;
}

// R: the error envelope.
OpenApi::Response ErrorOpenApiResponse() {
  Schema envelope = ObjectSchema(
      std::nullopt,
      Property("success",
               WithExample(Node(SchemaType::Boolean, "Indicates if the request was error."), false)),
      Property(
          "error",
          ObjectSchema(
              "Error details.",
              Property("code", WithExample(Node(SchemaType::Integer, "Error code identifier."), "90001")),
              Property("message", WithExample(Node(SchemaType::String, "Detailed error message."),
                                              "The provided filter is invalid.")),
              Property(
                  "details",
                  ArraySchema(ObjectSchema(std::nullopt,
                                           Property("message",
                                                    WithExample(Node(SchemaType::String,
                                                                     "Specific error message for the field."),
                                                                "Name is required."))),
                              "List of error details.")))));
  return {std::nullopt, JsonContent(Share(std::move(envelope)))};
}

struct OperationText {
  std::string Path;
  std::optional<std::string> OperationId;
  std::string Summary;
  std::string Tag;
};

// Builds one document. Schemas that recur unchanged (the envelope, paging, entity items, the operators
// of a filter) are made once per document and shared by every operation that shows them.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(const DocumentationSettings& settings)
      : settings_(settings),
        successFlag_(
            Share(WithExample(Node(SchemaType::Boolean, "Indicates if the request was successful."), true))),
        errorResponse_(ErrorOpenApiResponse()),
        metaRequest_(MetaOpenApiSchema(MetaForm::Request)),
        metaResponse_(MetaOpenApiSchema(MetaForm::Response)),
        filterOperator_(Share(ChoiceSchema("Comparison operator to apply",
                                           {{"eq", "Equal"},
                                            {"ne", "Not equal"},
                                            {"lt", "Less than"},
                                            {"le", "Less than or equal to"},
                                            {"ge", "Greater than or equal to"},
                                            {"gt", "Greater than"},
                                            {"substring", "Contains substring"},
                                            {"not", "Negates condition"},
                                            {"like", "Pattern match (LIKE)"},
                                            {"ilike", "Case-insensitive pattern match (ILIKE)"}}))),
        filterValue_(Share(Node(SchemaType::String | SchemaType::Number,
                                "Value to compare against. The interpretation depends on the field type."))),
        entityResults_(Share(ArraySchema(EntityInstanceProperties({}, kBothTimestamps),
                                         "List of entities matching the query."))),
        entityCreate_(EntityInstanceProperties({"payload"}, kNoTimestamps)),
        entityUpdate_(EntityInstanceProperties({"id", "versionId", "payload"}, kNoTimestamps)) {}

  void SchemaApiGet() {
    FixedQueryApi({"/api/schema/get", "SchemaGet", "Get Schemas", std::string(kSchemasTag)},
                  {"id", "definitionId"}, "schemas");
  }

  void SchemaApiCreateUpdate(ApiKind kind) {
    FixedCreateUpdateApi({"schema/" + std::string(KindPath(kind)), std::nullopt,
                          std::string(KindTitle(kind)) + " Schema", std::string(kSchemasTag)},
                         SchemaProperties(kNoTimestamps, settings_));
  }

  void EntityDefinitionApiGet() {
    FixedQueryApi({"/api/entity-definition/get", "EntityDefinitionsGet", "Get Entity Defintions",
                   std::string(kEntityDefinitionTag)},
                  {"id", "name", "isActive", "slug"}, "entityDefinitions");
  }

  void EntityDefinitionApiCreateUpdate(ApiKind kind) {
    FixedCreateUpdateApi(
        {"entity-definition/" + std::string(KindPath(kind)), std::nullopt,
         std::string(KindTitle(kind)) + " Entity Definitions", std::string(kEntityDefinitionTag)},
        EntityDefinitionProperties(kNoTimestamps));
  }

  // The get, create and update operations of one definition's instances.
  void EntityInstanceApis(const Domains::Entities::EntityDefinition& definition) {
    const std::string prefix = "/api/v1/" + definition.Slug;
    std::vector<std::string> fields;
    fields.reserve(definition.Filters.size());
    for (const auto& filter : definition.Filters) fields.push_back(filter.Name);
    const auto queries = QueryOpenApiSchemas(fields, 2);
    AddPostOperation({prefix + "/get", std::nullopt, "Get " + definition.Name, definition.Name},
                     QueryRequest(queries[1]), QueryResult("entities", entityResults_, queries[2]));
    EntityInstanceApiCreateUpdate(
        {prefix + "/create", std::nullopt, "Create " + definition.Name, definition.Name}, entityCreate_);
    EntityInstanceApiCreateUpdate(
        {prefix + "/update", std::nullopt, "Update " + definition.Name, definition.Name}, entityUpdate_);
  }

  OpenApi::Document TakeDocument() { return std::move(document_); }

 private:
  // Q for the fields at every depth from 0 to `depth`: element d nests d levels below itself.
  std::vector<SchemaPtr> QueryOpenApiSchemas(const std::vector<std::string>& fields, int depth) const {
    const auto filter = Share(ObjectSchema(
        "Defines a single filter condition or a group of conditions used to query or restrict data.<br />\r\n"
        "            Each filter specifies a field, an operator, and a value to compare against.<br />\r\n"
        "            Filters can be combined using logical properties such as and and or to form complex "
        "expressions.",
        Property("field", WithExamples(Node(SchemaType::String, "Name of the field to filter by"),
                                       {fields.begin(), fields.end()})),
        Property("operator", filterOperator_), Property("value", filterValue_)));
    std::vector<SchemaPtr> queries;
    for (int level = 0; level <= depth; ++level) {
      const SchemaPtr nested = level > 0 ? queries.back() : nullptr;
      queries.push_back(Share(ObjectSchema(
          "", Property("filter", filter),
          Property(
              "and",
              ArraySchema(nested, "Nested filter combined with logical **AND**. All conditions must match.")),
          Property(
              "or",
              ArraySchema(nested, "Nested filter combined with logical **OR**. Any condition may match.")))));
    }
    return queries;
  }

  // Both fixed query operations list their results as schema items (S with both timestamps).
  void FixedQueryApi(OperationText text, const std::vector<std::string>& fields, std::string listName) {
    const auto queries = QueryOpenApiSchemas(fields, 1);
    AddPostOperation(std::move(text), QueryRequest(queries[1]),
                     QueryResult(std::move(listName),
                                 Share(ArraySchema(SchemaProperties(kBothTimestamps, settings_),
                                                   "List of schemas matching the query.")),
                                 queries[1]));
  }

  // The request is the item itself; the result holds it under "schema".
  void FixedCreateUpdateApi(OperationText text, const SchemaPtr& item) {
    AddPostOperation(
        std::move(text), item,
        Share(ObjectSchema(std::nullopt, Property("success", successFlag_), Property("schema", item))));
  }

  SchemaPtr QueryRequest(SchemaPtr query) const {
    return Share(
        ObjectSchema(std::nullopt, Property("query", std::move(query)), Property("meta", metaRequest_)));
  }

  SchemaPtr QueryResult(std::string listName, SchemaPtr list, SchemaPtr query) const {
    return Share(ObjectSchema(std::nullopt, Property("success", successFlag_),
                              Property(std::move(listName), std::move(list)),
                              Property("query", std::move(query)), Property("meta", metaResponse_)));
  }

  void EntityInstanceApiCreateUpdate(OperationText text, const SchemaPtr& item) {
    AddPostOperation(
        std::move(text),
        Share(WithRequired(
            ObjectSchema(std::nullopt, Property("entities", ArraySchema(item, "List of entities"))),
            {"entities"})),
        Share(ObjectSchema(std::nullopt, Property("success", successFlag_),
                           Property("entities", entityResults_))));
  }

  void AddPostOperation(OperationText text, SchemaPtr requestBody, SchemaPtr okBody) {
    OpenApi::Operation operation;
    operation.Tags.push_back(std::move(text.Tag));
    operation.Summary = std::move(text.Summary);
    operation.OperationId = std::move(text.OperationId);
    operation.RequestBody = OpenApi::RequestBody{std::nullopt, JsonContent(std::move(requestBody)), true};
    operation.Responses.emplace_back("200", OpenApi::Response{std::nullopt, JsonContent(std::move(okBody))});
    operation.Responses.emplace_back("400", errorResponse_);
    operation.Responses.emplace_back("500", errorResponse_);
    OpenApi::PathItem item;
    item.Operations.emplace(OpenApi::OperationType::Post, std::move(operation));
    document_.Paths.Add(std::move(text.Path), std::move(item));
  }

  const DocumentationSettings& settings_;
  OpenApi::Document document_;
  const SchemaPtr successFlag_;
  const OpenApi::Response errorResponse_;
  const SchemaPtr metaRequest_;
  const SchemaPtr metaResponse_;
  const SchemaPtr filterOperator_;
  const SchemaPtr filterValue_;
  const SchemaPtr entityResults_;
  const SchemaPtr entityCreate_;
  const SchemaPtr entityUpdate_;
};

OpenApi::Info DocumentInfo(const DocumentationSettings& settings) {
  OpenApi::Info info;
  info.Title = "Veltrane API";
  info.Version = "v1";
  info.Description =
      "API for managing **dynamic schemas** and master data.<br><br>\r\n"
      "This API allows you to:\r\n"
      "- Create, update, and delete schemas  \r\n"
      "- Manage keys, filters, and definitions  \r\n"
      "- Use authentication (Basic or JWT)  \r\n"
      "\r\n"
      "For more details, see the [developer guide](" +
      settings.DeveloperGuideUrl + ").\r\n";
  info.Contact = OpenApi::Contact{std::nullopt, settings.ContactUrl, settings.ContactEmail};
  info.License = OpenApi::License{std::string(kLicenseName), settings.LicenseUrl};
  auto logo = std::make_unique<OpenApiObjectExtension>();
  logo->Add("url", std::make_unique<OpenApiStringExtension>(settings.LogoUrl))
      .Add("backgroundColor", std::make_unique<OpenApiStringExtension>("#FFFFFF"))
      .Add("altText", std::make_unique<OpenApiStringExtension>("Veltrane"));
  info.Extensions.emplace_back("x-logo", std::move(logo));
  return info;
}

OpenApi::Components SecuritySchemes() {
  OpenApi::Components components;
  components.SecuritySchemes.emplace_back(
      "BasicAuth",
      OpenApi::SecurityScheme{"Basic Authentication using username and password.", "basic", std::nullopt});
  components.SecuritySchemes.emplace_back(
      "Bearer", OpenApi::SecurityScheme{"Enter 'Bearer' followed by a space and your token.\r\n"
                                        "Example: \"Bearer eyJhbGciOiJIUzI1NiIsInR5cCI6...\"",
                                        "bearer", "JWT"});
  return components;
}

std::unique_ptr<OpenApi::IExtension> SecurityRequirement(std::string scheme) {
  auto requirement = std::make_unique<OpenApiObjectExtension>();
  requirement->Add(std::move(scheme), std::make_unique<OpenApiArrayExtension>(
                                          std::vector<std::unique_ptr<OpenApi::IExtension>>()));
  return requirement;
}

std::unique_ptr<OpenApi::IExtension> TagGroup(std::string name, std::vector<std::string> tags) {
  std::vector<std::unique_ptr<OpenApi::IExtension>> tagValues;
  tagValues.reserve(tags.size());
  for (auto& tag : tags) tagValues.push_back(std::make_unique<OpenApiStringExtension>(std::move(tag)));
  auto group = std::make_unique<OpenApiObjectExtension>();
  group->Add("name", std::make_unique<OpenApiStringExtension>(std::move(name)))
      .Add("tags", std::make_unique<OpenApiArrayExtension>(std::move(tagValues)));
  return group;
}

template <typename... Items>
std::unique_ptr<OpenApi::IExtension> ArrayExtension(Items&&... items) {
  std::vector<std::unique_ptr<OpenApi::IExtension>> values;
  values.reserve(sizeof...(items));
  (values.push_back(std::forward<Items>(items)), ...);
  return std::make_unique<OpenApiArrayExtension>(std::move(values));
}

}  // namespace

OpenApi::Document DocApi::BuildDocument(const Domains::Repositories::StoredEntityDefinitions& definitions,
                                        const DocumentationSettings& settings) {
  DocumentBuilder builder(settings);
  builder.SchemaApiGet();
  builder.SchemaApiCreateUpdate(ApiKind::Create);
  builder.SchemaApiCreateUpdate(ApiKind::Update);
  builder.EntityDefinitionApiGet();
  builder.EntityDefinitionApiCreateUpdate(ApiKind::Create);
  builder.EntityDefinitionApiCreateUpdate(ApiKind::Update);
  std::vector<std::string> entityTags;
  entityTags.reserve(definitions.size());
  for (const auto& definition : definitions) {
    entityTags.push_back(definition->Name);
    builder.EntityInstanceApis(*definition);
  }

  OpenApi::Document document = builder.TakeDocument();
  document.Info = DocumentInfo(settings);
  document.Servers.push_back({settings.ServerUrl, "Server"});
  document.Components = SecuritySchemes();
  // Written whether or not Basic authentication is enabled; no handler for the bearer scheme exists.
  document.Extensions.emplace_back(
      "security", ArrayExtension(SecurityRequirement("BasicAuth"), SecurityRequirement("Bearer")));
  document.Extensions.emplace_back(
      "x-tagGroups", ArrayExtension(TagGroup("Schemas", {std::string(kSchemasTag)}),
                                    TagGroup("Entity Definition", {std::string(kEntityDefinitionTag)}),
                                    TagGroup("Entities", std::move(entityTags))));
  return document;
}

Platform::Http::EndpointBuilder DocApi::DocApiV1(Platform::Http::Router& routes,
                                                 VeltraneApi::AppServices& services,
                                                 const Platform::Config::Configuration& configuration) {
  return routes.MapGet(
      "/doc",
      [&services,
       &configuration](Platform::Http::Request& request) -> boost::asio::awaitable<Platform::Http::Response> {
        const auto* requestLogger = request.Items().Find<Platform::Logging::Logger>();
        VeltraneApi::RequestScope scope(
            services, requestLogger != nullptr ? *requestLogger : Platform::Logging::Logger());
        const auto definitions = co_await scope.EntityDefinitionService().GetAsync(std::nullopt);
        const auto document =
            BuildDocument(definitions, DocumentationSettings::FromConfiguration(configuration));
        co_return Platform::Http::Response::WithBody(Platform::Http::beast_http::status::ok,
                                                     document.SerializeAsV31(), kJsonMediaType);
      });
}

}  // namespace Brastoke::Api::Apis

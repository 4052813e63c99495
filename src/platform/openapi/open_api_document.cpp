#include "platform/openapi/open_api_document.hpp"

#include <array>
#include <string_view>

#include "platform/errors/exceptions.hpp"

namespace Platform::OpenApi {

namespace {

constexpr std::string_view kOpenApiVersion = "3.1.2";

constexpr std::array<std::pair<SchemaType, std::string_view>, 7> kSchemaTypeNames{{
    {SchemaType::Null, "null"},
    {SchemaType::Boolean, "boolean"},
    {SchemaType::Integer, "integer"},
    {SchemaType::Number, "number"},
    {SchemaType::String, "string"},
    {SchemaType::Object, "object"},
    {SchemaType::Array, "array"},
}};

constexpr std::array<std::string_view, 8> kOperationTypeNames{"get",     "put",  "post",  "delete",
                                                              "options", "head", "patch", "trace"};

void WriteOptionalString(JsonWriter& writer, std::string_view name, const std::optional<std::string>& value) {
  if (!value) return;
  writer.WritePropertyName(name);
  writer.WriteString(*value);
}

void WriteStringList(JsonWriter& writer, std::string_view name, const std::vector<std::string>& values) {
  if (values.empty()) return;
  writer.WritePropertyName(name);
  writer.WriteStartArray();
  for (const auto& value : values) writer.WriteString(value);
  writer.WriteEndArray();
}

void WriteExtensions(JsonWriter& writer, const Extensions& extensions, SpecVersion version) {
  for (const auto& [name, extension] : extensions) {
    writer.WritePropertyName(name);
    extension->Write(writer, version);
  }
}

bool HasType(SchemaType types, SchemaType type) noexcept {
  return (static_cast<std::uint8_t>(types) & static_cast<std::uint8_t>(type)) != 0;
}

void WriteSchemaType(JsonWriter& writer, SchemaType types) {
  if (types == SchemaType::None) return;
  std::vector<std::string_view> names;
  for (const auto& [type, name] : kSchemaTypeNames) {
    if (HasType(types, type)) names.push_back(name);
  }
  writer.WritePropertyName("type");
  if (names.size() == 1) {
    writer.WriteString(names.front());
    return;
  }
  writer.WriteStartArray();
  for (const auto name : names) writer.WriteString(name);
  writer.WriteEndArray();
}

void WriteContent(JsonWriter& writer, const Content& content, SpecVersion version) {
  if (content.empty()) return;
  writer.WritePropertyName("content");
  writer.WriteStartObject();
  for (const auto& [mediaTypeName, mediaType] : content) {
    writer.WritePropertyName(mediaTypeName);
    writer.WriteStartObject();
    writer.WritePropertyName("schema");
    mediaType.Schema->Write(writer, version);
    writer.WriteEndObject();
  }
  writer.WriteEndObject();
}

void WriteRequestBody(JsonWriter& writer, const RequestBody& body, SpecVersion version) {
  writer.WriteStartObject();
  WriteOptionalString(writer, "description", body.Description);
  WriteContent(writer, body.Content, version);
  if (body.Required) {
    writer.WritePropertyName("required");
    writer.WriteBoolean(true);
  }
  writer.WriteEndObject();
}

void WriteResponse(JsonWriter& writer, const Response& response, SpecVersion version) {
  writer.WriteStartObject();
  writer.WritePropertyName("description");
  if (response.Description) {
    writer.WriteString(*response.Description);
  } else {
    writer.WriteNull();
  }
  WriteContent(writer, response.Content, version);
  writer.WriteEndObject();
}

void WriteOperation(JsonWriter& writer, const Operation& operation, SpecVersion version) {
  writer.WriteStartObject();
  WriteStringList(writer, "tags", operation.Tags);
  WriteOptionalString(writer, "summary", operation.Summary);
  WriteOptionalString(writer, "operationId", operation.OperationId);
  if (operation.RequestBody) {
    writer.WritePropertyName("requestBody");
    WriteRequestBody(writer, *operation.RequestBody, version);
  }
  writer.WritePropertyName("responses");
  writer.WriteStartObject();
  for (const auto& [status, response] : operation.Responses) {
    writer.WritePropertyName(status);
    WriteResponse(writer, response, version);
  }
  writer.WriteEndObject();
  writer.WriteEndObject();
}

void WritePaths(JsonWriter& writer, const Paths& paths, SpecVersion version) {
  writer.WritePropertyName("paths");
  writer.WriteStartObject();
  for (const auto& [path, item] : paths.Items()) {
    writer.WritePropertyName(path);
    writer.WriteStartObject();
    for (const auto& [type, operation] : item.Operations) {
      writer.WritePropertyName(kOperationTypeNames[static_cast<std::size_t>(type)]);
      WriteOperation(writer, operation, version);
    }
    writer.WriteEndObject();
  }
  writer.WriteEndObject();
}

void WriteSecurityScheme(JsonWriter& writer, const SecurityScheme& scheme) {
  writer.WriteStartObject();
  writer.WritePropertyName("type");
  writer.WriteString("http");
  WriteOptionalString(writer, "description", scheme.Description);
  writer.WritePropertyName("scheme");
  writer.WriteString(scheme.Scheme);
  WriteOptionalString(writer, "bearerFormat", scheme.BearerFormat);
  writer.WriteEndObject();
}

void WriteComponents(JsonWriter& writer, const Components& components) {
  writer.WritePropertyName("components");
  writer.WriteStartObject();
  if (!components.SecuritySchemes.empty()) {
    writer.WritePropertyName("securitySchemes");
    writer.WriteStartObject();
    for (const auto& [name, scheme] : components.SecuritySchemes) {
      writer.WritePropertyName(name);
      WriteSecurityScheme(writer, scheme);
    }
    writer.WriteEndObject();
  }
  writer.WriteEndObject();
}

void WriteInfo(JsonWriter& writer, const Info& info, SpecVersion version) {
  writer.WritePropertyName("info");
  writer.WriteStartObject();
  writer.WritePropertyName("title");
  writer.WriteString(info.Title);
  WriteOptionalString(writer, "description", info.Description);
  if (info.Contact) {
    writer.WritePropertyName("contact");
    writer.WriteStartObject();
    WriteOptionalString(writer, "name", info.Contact->Name);
    WriteOptionalString(writer, "url", info.Contact->Url);
    WriteOptionalString(writer, "email", info.Contact->Email);
    writer.WriteEndObject();
  }
  if (info.License) {
    writer.WritePropertyName("license");
    writer.WriteStartObject();
    writer.WritePropertyName("name");
    writer.WriteString(info.License->Name);
    WriteOptionalString(writer, "url", info.License->Url);
    writer.WriteEndObject();
  }
  writer.WritePropertyName("version");
  writer.WriteString(info.Version);
  WriteExtensions(writer, info.Extensions, version);
  writer.WriteEndObject();
}

void WriteServers(JsonWriter& writer, const std::vector<Server>& servers) {
  if (servers.empty()) return;
  writer.WritePropertyName("servers");
  writer.WriteStartArray();
  for (const auto& server : servers) {
    writer.WriteStartObject();
    writer.WritePropertyName("url");
    writer.WriteString(server.Url);
    WriteOptionalString(writer, "description", server.Description);
    writer.WriteEndObject();
  }
  writer.WriteEndArray();
}

}  // namespace

void Schema::Write(JsonWriter& writer, SpecVersion version) const {
  writer.WriteStartObject();
  WriteOptionalString(writer, "const", Const);
  if (!Examples.empty()) {
    writer.WritePropertyName("examples");
    writer.WriteStartArray();
    for (const auto& example : Examples) writer.WriteJson(example);
    writer.WriteEndArray();
  }
  WriteStringList(writer, "required", Required);
  WriteSchemaType(writer, Type);
  if (!OneOf.empty()) {
    writer.WritePropertyName("oneOf");
    writer.WriteStartArray();
    for (const auto& choice : OneOf) choice->Write(writer, version);
    writer.WriteEndArray();
  }
  if (Items) {
    writer.WritePropertyName("items");
    Items->Write(writer, version);
  }
  if (!Properties.empty()) {
    writer.WritePropertyName("properties");
    writer.WriteStartObject();
    for (const auto& property : Properties) {
      writer.WritePropertyName(property.Name);
      property.Schema->Write(writer, version);
    }
    writer.WriteEndObject();
  }
  WriteOptionalString(writer, "description", Description);
  WriteOptionalString(writer, "format", Format);
  if (!Example.IsUndefined()) {
    writer.WritePropertyName("example");
    writer.WriteJson(Example);
  }
  writer.WriteEndObject();
}

void Paths::Add(std::string path, PathItem item) {
  if (!names_.insert(path).second) {
    throw ArgumentException("The document has the path \"" + path + "\" already.");
  }
  items_.emplace_back(std::move(path), std::move(item));
}

std::string Document::SerializeAsV31() const {
  JsonWriter writer;
  SerializeAsV31(writer);
  return writer.TakeText();
}

void Document::SerializeAsV31(JsonWriter& writer) const {
  constexpr auto version = SpecVersion::OpenApi3_1;
  writer.WriteStartObject();
  writer.WritePropertyName("openapi");
  writer.WriteString(kOpenApiVersion);
  WriteInfo(writer, Info, version);
  WriteServers(writer, Servers);
  WritePaths(writer, Paths, version);
  if (Components) WriteComponents(writer, *Components);
  WriteExtensions(writer, Extensions, version);
  writer.WriteEndObject();
}

}  // namespace Platform::OpenApi

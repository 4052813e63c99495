/*
 * Pins the exact JSON text of the OpenAPI model, including the order of its fields, and the way
 * the underlying writer separates elements. Schemas are tested alone first, then inside a complete
 * document with paths, security schemes and extensions. As whole strings are compared, a change in
 * field order fails here even when the JSON would mean the same.
 */
#include "platform/openapi/open_api_document.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"

namespace Platform::OpenApi {
namespace {

std::string WriteSchema(const Schema& schema) {
  JsonWriter writer;
  schema.Write(writer, SpecVersion::OpenApi3_1);
  return writer.TakeText();
}

// Schemas are shared as pointers to const, so one schema can stand in several places without a
// copy and cannot change once it is built.
SchemaPtr StringSchema(std::string description) {
  Schema schema;
  schema.Type = SchemaType::String;
  schema.Description = std::move(description);
  return std::make_shared<const Schema>(std::move(schema));
}

Content JsonContent(SchemaPtr schema) {
  Content content;
  content.emplace_back("application/json", MediaType{std::move(schema)});
  return content;
}

// Writes just its value. The member name comes from the pair that holds the extension, so Write
// must not write a property name.
class TextExtension : public IExtension {
 public:
  explicit TextExtension(std::string text) : text_(std::move(text)) {}
  void Write(JsonWriter& writer, SpecVersion) const override { writer.WriteString(text_); }

 private:
  std::string text_;
};

// The fields are assigned in a different order from the expected text, which shows that the order
// of writing belongs to the model.
TEST(OpenApiSchema, FieldsAreWrittenInTheModelsOrder) {
  Schema schema;
  schema.Format = "json";
  // An empty description is still a set one and is written as ""; an unset description is left
  // out.
  schema.Description = "";
  schema.Example = Json::Value(Json::Object{{"a", 1}});
  schema.Type = SchemaType::Object;
  schema.Required = {"id"};
  schema.Properties.push_back({"id", StringSchema("Identifier.")});
  schema.Examples = {"x", 2};
  schema.Const = "c";
  EXPECT_EQ(WriteSchema(schema), R"({"const":"c","examples":["x",2],"required":["id"],"type":"object",)"
                                 R"("properties":{"id":{"type":"string","description":"Identifier."}},)"
                                 R"("description":"","format":"json","example":{"a":1}})");
}

TEST(OpenApiSchema, TypesAndNesting) {
  struct Case {
    SchemaType type;
    std::string expected;
  };
  // Flags can be combined. One type is written as a plain string and several as an array in a
  // fixed order, so String | Number gives number before string. None writes no "type" at all.
  const Case cases[] = {
      {SchemaType::None, "{}"},
      {SchemaType::Integer, R"({"type":"integer"})"},
      {SchemaType::String | SchemaType::Number, R"({"type":["number","string"]})"},
      {SchemaType::Array | SchemaType::Null | SchemaType::Boolean, R"({"type":["null","boolean","array"]})"},
  };
  for (const auto& testCase : cases) {
    Schema schema;
    schema.Type = testCase.type;
    EXPECT_EQ(WriteSchema(schema), testCase.expected);
  }

  Schema oneOf;
  oneOf.OneOf.push_back(StringSchema("One \"quoted\"\r\n  line"));
  // The literal is split because a hex escape takes in all hex digits that follow: the c of
  // "curly" would otherwise become part of \x9C. The curly quotes are expected in the output as
  // plain UTF-8, without escapes.
  oneOf.OneOf.push_back(
      StringSchema("\xE2\x80\x9C"
                   "curly\xE2\x80\x99"));
  // The same shared schema is added a second time, and it is written out in full both times.
  oneOf.OneOf.push_back(oneOf.OneOf.front());
  Schema choices;
  choices.Type = SchemaType::Array;
  choices.Items = std::make_shared<const Schema>(std::move(oneOf));
  EXPECT_EQ(
      WriteSchema(choices),
      "{\"type\":\"array\",\"items\":{\"oneOf\":[{\"type\":\"string\",\"description\":"
      "\"One \\\"quoted\\\"\\r\\n  line\"},{\"type\":\"string\",\"description\":\"\xE2\x80\x9C"
      "curly\xE2\x80\x99\"},{\"type\":\"string\",\"description\":\"One \\\"quoted\\\"\\r\\n  line\"}]}}");
}

TEST(OpenApiDocument, WritesTheWholeDocumentInOrder) {
  Document document;
  document.Info.Title = "T";
  document.Info.Version = "v1";
  document.Info.Description = "D";
  document.Info.License = License{"Apache-2.0", "https://l"};
  document.Info.Contact = Contact{std::nullopt, "https://w", "a@b"};
  // The extension is held by a unique_ptr, so the document owns it.
  document.Info.Extensions.emplace_back("x-logo", std::make_unique<TextExtension>("logo"));
  document.Servers.push_back({"https://s", "Server"});

  Operation operation;
  operation.Tags = {"Tag"};
  operation.Summary = "S";
  operation.OperationId = "Id";
  operation.RequestBody = RequestBody{std::nullopt, JsonContent(StringSchema("B")), true};
  // A response without a description is written with "description":null, whereas the request body
  // above simply leaves its missing description out.
  operation.Responses.emplace_back("200", Response{std::nullopt, JsonContent(StringSchema("R"))});
  // Empty content is left out entirely.
  operation.Responses.emplace_back("500", Response{"E", {}});
  PathItem item;
  item.Operations.emplace(OperationType::Post, std::move(operation));
  // Added after Post but written before it: operations follow their type and not the order of
  // insertion. Even an empty operation gets "responses":{}.
  item.Operations.emplace(OperationType::Get, Operation{});
  document.Paths.Add("/p", std::move(item));
  // The path is written as given, without a leading slash being added, and an empty item becomes
  // {}.
  document.Paths.Add("q", PathItem{});

  // Both schemes are written with "type":"http", although the values given here contain no type.
  document.Components = Components{
      {{"Basic", {"Basic one.", "basic", std::nullopt}}, {"Bearer", {std::nullopt, "bearer", "JWT"}}}};
  // The name is taken as it is, without requiring an x- prefix, and extensions follow all regular
  // members.
  document.Extensions.emplace_back("security", std::make_unique<TextExtension>("s"));
  document.Extensions.emplace_back("x-more", std::make_unique<TextExtension>("m"));

  const std::string text = document.SerializeAsV31();
  EXPECT_EQ(
      text,
      R"({"openapi":"3.1.2","info":{"title":"T","description":"D","contact":{"url":"https://w","email":"a@b"},)"
      R"("license":{"name":"Apache-2.0","url":"https://l"},"version":"v1","x-logo":"logo"},)"
      R"("servers":[{"url":"https://s","description":"Server"}],)"
      R"("paths":{"/p":{"get":{"responses":{}},"post":{"tags":["Tag"],"summary":"S","operationId":"Id",)"
      R"("requestBody":{"content":{"application/json":{"schema":{"type":"string","description":"B"}}},)"
      R"("required":true},"responses":{"200":{"description":null,"content":{"application/json":)"
      R"({"schema":{"type":"string","description":"R"}}}},"500":{"description":"E"}}}},"q":{}},)"
      R"("components":{"securitySchemes":{"Basic":{"type":"http","description":"Basic one.","scheme":"basic"},)"
      R"("Bearer":{"type":"http","scheme":"bearer","bearerFormat":"JWT"}}},"security":"s","x-more":"m"})");
  EXPECT_TRUE(Json::Parse(text).IsObject());
}

TEST(OpenApiDocument, APathIsAddedOnce) {
  Paths paths;
  paths.Add("/a", {});
  // A repeated path throws and neither replaces nor adds anything, so the size stays 1.
  EXPECT_THROW(paths.Add("/a", {}), ArgumentException);
  EXPECT_EQ(paths.Items().size(), 1u);
}

TEST(OpenApiJsonWriter, SeparatesArrayElementsAndMembers) {
  JsonWriter writer;
  writer.WriteStartArray();
  // Empty containers come first because a comma must also follow a container that held nothing.
  writer.WriteStartObject();
  writer.WriteEndObject();
  writer.WriteStartArray();
  writer.WriteEndArray();
  writer.WriteNull();
  writer.WriteBoolean(false);
  // A complete JSON value counts as one element, whatever it contains.
  writer.WriteJson(Json::Value(Json::Array{1, "two"}));
  writer.WriteStartObject();
  writer.WritePropertyName("a");
  writer.WriteStartArray();
  writer.WriteString("b");
  writer.WriteEndArray();
  writer.WritePropertyName("c");
  writer.WriteBoolean(true);
  writer.WriteEndObject();
  writer.WriteEndArray();
  EXPECT_EQ(writer.TakeText(), R"([{},[],null,false,[1,"two"],{"a":["b"],"c":true}])");
  // TakeText hands the text over and leaves the writer empty.
  EXPECT_TRUE(writer.Text().empty());
}

}  // namespace
}  // namespace Platform::OpenApi

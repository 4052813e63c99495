/*
 * Checks how the path of a key is resolved against a JSON schema and which column name a key and
 * path give. GetPropertyType runs over one schema that mixes usable and malformed properties: a
 * table covers the accepted paths and ExpectFailure the refused ones. GetPropertyByPath is checked
 * for the node it lands on, and GetColumnName for the text it builds.
 */
#include "domains/entities/schema.hpp"

#include <gtest/gtest.h>

#include "domains/entities/entity_key.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/json.hpp"

namespace {

using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Entities::Schema;
using Brastoke::Shared::Domains::Entities::PropertyType;
using Platform::Json::Parse;

// Parses a new schema on each call, so tests share no state. The properties from "untyped" to
// "nullType" each serve one failure case below.
Schema MakeSchema() {
  Schema schema;
  schema.Definition = Parse(R"({
    "type": "object",
    "properties": {
      "created": {"type": "string", "format": "date-time"},
      "day": {"type": "string", "format": "date"},
      "id": {"type": "string", "format": "uuid"},
      "ulid": {"type": "string", "format": "ulid"},
      "email": {"type": "string", "format": "email"},
      "nullFormat": {"type": "string", "format": null},
      "name": {"type": "string"},
      "count": {"type": "integer"},
      "price": {"type": "number"},
      "active": {"type": "boolean"},
      "numbers": {"type": "array", "items": {"type": "integer"}},
      "ids": {"type": "array", "items": {"type": "string", "format": "uuid"}},
      "flags": {"type": "array", "items": {"type": "boolean"}},
      "lines": {"type": "array", "items": {"type": "object", "properties": {"sku": {"type": "string"}}}},
      "address": {"type": "object", "properties": {"city": {"type": "string"}}},
      "nested": {"type": "array", "items": {"type": "array", "items": {"type": "object",
                 "properties": {"x": {"type": "number"}}}}},
      "untyped": {"format": "date"},
      "badType": {"type": 5},
      "badFormat": {"type": "string", "format": 1},
      "noItems": {"type": "array"},
      "untypedItems": {"type": "array", "items": {}},
      "nullType": {"type": "null"}
    }
  })");
  return schema;
}

struct TypeCase {
  std::string_view path;
  PropertyType type;
};

class GetPropertyTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(GetPropertyTypeTest, ReadsTheDeclaredType) {
  const Schema schema = MakeSchema();
  EntityKey key;
  key.Name = "k";
  // The index passed to GetPropertyType picks one of the key's paths. The tested path stands
  // second, behind a plain string, so reading the first by mistake would give String and fail the
  // cases of other types.
  key.PropertyPaths = {"$.name", std::string(GetParam().path)};
  EXPECT_EQ(schema.GetPropertyType(key, 1), GetParam().type) << GetParam().path;
}

// Among strings, the formats date-time, date, uuid and ulid have types of their own, while email
// and a null format fall back to String. Arrays take the type of their items with or without
// "[*]", but integers become IntegerArray and uuid items plain String. Marks are optional along
// the way too: "$.lines.sku" works like "$.lines[*].sku", and "$.nested[*].x" passes two levels of
// arrays with one mark.
INSTANTIATE_TEST_SUITE_P(
    Paths, GetPropertyTypeTest,
    testing::Values(TypeCase{"$.created", PropertyType::DateTime}, TypeCase{"$.day", PropertyType::Date},
                    TypeCase{"$.id", PropertyType::Guid}, TypeCase{"$.ulid", PropertyType::Ulid},
                    TypeCase{"$.email", PropertyType::String}, TypeCase{"$.nullFormat", PropertyType::String},
                    TypeCase{"name", PropertyType::String}, TypeCase{"$.count", PropertyType::Integer},
                    TypeCase{"$.price", PropertyType::Number}, TypeCase{"$.active", PropertyType::Boolean},
                    TypeCase{"$.numbers[*]", PropertyType::IntegerArray},
                    TypeCase{"$.numbers", PropertyType::IntegerArray},
                    TypeCase{"$.ids[*]", PropertyType::String}, TypeCase{"$.flags[*]", PropertyType::Boolean},
                    TypeCase{"$.lines[*].sku", PropertyType::String},
                    TypeCase{"$.lines.sku", PropertyType::String},
                    TypeCase{"$.address.city", PropertyType::String},
                    TypeCase{"$.nested[*].x", PropertyType::Number}));

// Expects GetPropertyType to throw Exception for a single path. A call that returns, or another
// standard exception, is recorded without ending the test, so the caller's remaining paths still
// run. With an empty message only the type of the exception is checked.
template <typename Exception>
void ExpectFailure(std::string_view path, std::string_view message = {}) {
  const Schema schema = MakeSchema();
  EntityKey key;
  key.PropertyPaths = {std::string(path)};
  try {
    schema.GetPropertyType(key, 0);
    ADD_FAILURE() << path;
  } catch (const Exception& error) {
    if (!message.empty()) {
      EXPECT_EQ(error.what(), message) << path;
    }
  } catch (const std::exception& error) {
    ADD_FAILURE() << path << ": " << Platform::DescribeException(error);
  }
}

// A schema without a format shows it as empty text in the message. "$.lines" is an array, yet the
// message names 'object', because an array is judged by the type of its items.
TEST(GetPropertyType, RefusesTypesNoColumnCanHoldWithTheExactMessage) {
  ExpectFailure<Platform::InvalidOperationException>(
      "$.address", "Unsupported property type 'object' with format '' in the JSON structure.");
  ExpectFailure<Platform::InvalidOperationException>(
      "$.lines", "Unsupported property type 'object' with format '' in the JSON structure.");
  ExpectFailure<Platform::InvalidOperationException>(
      "$.nullType", "Unsupported property type 'null' with format '' in the JSON structure.");
}

// An absent member gives KeyNotFoundException, whether it is the property, its "type", the "items"
// of an array or the "type" within them. "$.name.deeper" belongs here as well, since the schema of
// a string has no "properties" to step into. A member that is present but of the wrong kind, such
// as the type 5 or the format 1, gives InvalidOperationException.
TEST(GetPropertyType, FailsOnMissingOrMalformedSchemaMembers) {
  ExpectFailure<Platform::KeyNotFoundException>("$.missing");
  ExpectFailure<Platform::KeyNotFoundException>("$.untyped");
  ExpectFailure<Platform::KeyNotFoundException>("$.noItems");
  ExpectFailure<Platform::KeyNotFoundException>("$.untypedItems");
  ExpectFailure<Platform::KeyNotFoundException>("$.name.deeper");
  ExpectFailure<Platform::InvalidOperationException>("$.badType");
  ExpectFailure<Platform::InvalidOperationException>("$.badFormat");

  const Schema schema = MakeSchema();
  EntityKey key;
  key.PropertyPaths = {"$.name"};
  // With one path, index 0 is the only valid one.
  EXPECT_THROW(schema.GetPropertyType(key, 1), Platform::ArgumentOutOfRangeException);
}

TEST(GetPropertyByPath, StepsThroughArrayItemsWithoutUsingASegment) {
  const Schema schema = MakeSchema();
  const auto& sku = Schema::GetPropertyByPath(schema.Definition, "$.lines[*].sku");
  EXPECT_EQ(sku, Parse(R"({"type": "string"})"));
  // Comparing addresses shows that both spellings reach the same node and that the result refers
  // into the definition, so schema has to outlive sku.
  EXPECT_EQ(&Schema::GetPropertyByPath(schema.Definition, "lines.sku"), &sku);
  // Both the root and its "properties" must be objects; an array in either place is refused.
  EXPECT_THROW(Schema::GetPropertyByPath(Parse("[]"), "$.a"), Platform::InvalidOperationException);
  EXPECT_THROW(Schema::GetPropertyByPath(Parse(R"({"properties": []})"), "$.a"),
               Platform::InvalidOperationException);
}

// The name is "key_", the key's name in lower case, "_" and the last segment of the path with its
// case kept: Code with "$.Code" gives key_code_Code. Every "[*]" goes, so "$.a[*][*]" ends in a,
// and lowering reaches beyond ASCII, as ÄRGER shows.
TEST(EntityKey, ColumnNameLowersOnlyTheKeyNameAndDropsArrayMarks) {
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"Code", "$.info.code", "key_code_code"},     {"Tags", "$.tags[*]", "key_tags_tags"},
      {"Lines", "$.lines[*].sku", "key_lines_sku"}, {"Code", "$.Code", "key_code_Code"},
      {"ÄRGER", "plain", "key_ärger_plain"},        {"M", "$.a[*][*]", "key_m_a"},
  };
  for (const auto& [name, path, column] : cases) {
    EntityKey key;
    key.Name = name;
    // The first path is a decoy: "other" would turn up in the column name if the index were
    // ignored.
    key.PropertyPaths = {"$.other", std::string(path)};
    EXPECT_EQ(key.GetColumnName(1), column) << path;
  }
  EntityKey key;
  key.PropertyPaths = {"$.a"};
  EXPECT_THROW(key.GetColumnName(1), Platform::ArgumentOutOfRangeException);
}

}  // namespace

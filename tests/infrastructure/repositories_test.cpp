/*
 * Exercises static functions of the two repositories without a database. AddParameterFilters is
 * fed a payload, a schema and keys, and must return named, typed SQL parameters, where the schema
 * decides the type and the payload supplies the value. Tables of cases pin down which conversions
 * succeed, what text they give and which exception the others raise. The remaining tests cover the
 * column type names and the JSON form in which keys and filters are written and read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/enum_names.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"

namespace {

using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityFilter;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Entities::Schema;
using Brastoke::Infrastructure::Repositories::EntityDefinitionRepository;
using Brastoke::Infrastructure::Repositories::EntityInstanceRepository;
using Brastoke::Shared::Domains::Entities::PropertyType;
using Brastoke::Shared::Infrastructure::Database::Parameter;
using Platform::Pg::DbType;

// Type and format together choose the parameter type: four members are plain JSON strings to the
// parser, yet "day" becomes Timestamp, "moment" TimestampTz and "id" Uuid, while "ulid" has no
// parameter type at all. A path used in a test must name a member declared here.
constexpr const char* kDocument = R"({"type":"object","properties":{
  "text":{"type":"string"}, "texts":{"type":"array","items":{"type":"string"}},
  "int":{"type":"integer"}, "ints":{"type":"array","items":{"type":"integer"}},
  "number":{"type":"number"}, "flag":{"type":"boolean"},
  "day":{"type":"string","format":"date"}, "moment":{"type":"string","format":"date-time"},
  "id":{"type":"string","format":"uuid"}, "ulid":{"type":"string","format":"ulid"}}})";

std::shared_ptr<const Schema> SchemaOf(const char* document) {
  auto schema = std::make_shared<Schema>();
  schema->Definition = Platform::Json::Parse(document);
  return schema;
}

// The key parameter for one path over a payload holding `value` at member `member`.
std::vector<Parameter> KeyParameters(const std::string& path, const std::string& member, const std::string& value) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Schema = SchemaOf(kDocument);
  // The key is named with a capital "K" while the tests expect "@key_k_...", which shows that the
  // name is lower-cased for the parameter.
  definition->Keys = {EntityKey{"K", {path}, false}};
  EntityInstance instance;
  instance.EntityDefinition = definition;
  // The value is pasted in as raw JSON, so a string has to bring its own quotes: for member int,
  // 2.5 gives {"int":2.5}, whereas a quoted "-17" gives {"int":"-17"}.
  instance.Payload = Platform::Json::Parse(R"({")" + member + R"(":)" + value + "}");
  std::vector<Parameter> parameters;
  EntityInstanceRepository::AddParameterFilters(parameters, instance);
  return parameters;
}

// Numbers are rounded half to even before the range check: 2.5 gives 2, 3.5 gives 4, and
// 2147483647.4 still fits. A path ending in [*] gives an array parameter; the same array without
// it gives its first element. An empty array therefore yields "{}" with [*], but without it NULL
// for text and 0 for an integer. For a boolean any non-zero number is true, even -0.5, and the
// words true and false match in any case.
TEST(AddParameterFilters, ConvertsEachValueForTheColumnType) {
  struct Case {
    const char* path;
    const char* value;
    DbType type;
    const char* text;  // nullptr: SQL NULL
  } cases[] = {
      {"$.int", "2.5", DbType::Integer, "2"},
      {"$.int", "3.5", DbType::Integer, "4"},
      {"$.int", "-2.5", DbType::Integer, "-2"},
      {"$.int", "2147483647.4", DbType::Integer, "2147483647"},
      {"$.int", R"("-17")", DbType::Integer, "-17"},
      {"$.int", "true", DbType::Integer, "1"},
      {"$.ints[*]", "[0.5, 1.5, 7]", DbType::Array | DbType::Integer, R"({"0","2","7"})"},
      {"$.ints", "[]", DbType::Integer, "0"},
      {"$.number", "1e300", DbType::Double, "1e+300"},
      {"$.number", R"("2.25")", DbType::Double, "2.25"},
      {"$.text", "12.5", DbType::Text, "12.5"},
      {"$.text", "0.1", DbType::Text, "0.1"},
      {"$.text", "false", DbType::Text, "False"},
      {"$.text", R"("it's")", DbType::Text, "it's"},
      {"$.texts[*]", R"(["a", "b"])", DbType::Array | DbType::Text, R"({"a","b"})"},
      {"$.texts[*]", "[]", DbType::Array | DbType::Text, "{}"},
      {"$.texts", "[]", DbType::Text, nullptr},
      {"$.texts", R"(["first", "second"])", DbType::Text, "first"},
      {"$.flag", "true", DbType::Boolean, "true"},
      {"$.flag", "0", DbType::Boolean, "false"},
      {"$.flag", "-0.5", DbType::Boolean, "true"},
      {"$.flag", R"("tRuE")", DbType::Boolean, "true"},
      {"$.flag", R"("False")", DbType::Boolean, "false"},
      {"$.id", R"("0190C2E4-0000-7000-8000-00000000000A")", DbType::Uuid, "0190c2e4-0000-7000-8000-00000000000a"},
      {"$.day", R"("2024-02-29")", DbType::Timestamp, "2024-02-29T00:00:00"},
      {"$.moment", R"("2024-02-29T10:00:00+02:00")", DbType::TimestampTz, "2024-02-29T10:00:00+02:00"},
  };
  for (const auto& c : cases) {
    // Skips "$." and stops at the next dot or bracket: in "$.ints[*]" the bracket is at 6, so four
    // characters remain, "ints". With neither present the length is huge, and substr cuts it off
    // at the end of the string.
    const std::string member = std::string(c.path).substr(2, std::string(c.path).find_first_of(".[", 2) - 2);
    auto parameters = KeyParameters(c.path, member, c.value);
    // Has to be fatal, because the lines below read element 0.
    ASSERT_EQ(parameters.size(), 1u) << c.path << " " << c.value;
    EXPECT_EQ(parameters[0].Name, "@key_k_" + member) << c.path;
    EXPECT_EQ(parameters[0].Type, c.type) << c.path << " " << c.value;
    if (c.text == nullptr) {
      EXPECT_TRUE(parameters[0].Value.IsNull()) << c.path << " " << c.value;
    } else {
      // An unexpected NULL is compared as "<null>", so it appears as an ordinary mismatch in the
      // output.
      EXPECT_EQ(parameters[0].Value.Text().value_or("<null>"), c.text) << c.path << " " << c.value;
    }
  }
}

// Marks where the conversions stop. 2147483647.5 rounds to 2147483648 and overflows, although
// 2147483647.4 is accepted. Text is parsed more strictly than numbers are converted: the string
// "2.5" is no integer and the string "1" no boolean. A number is a format error for a uuid but an
// invalid cast for a date.
TEST(AddParameterFilters, ValuesThatDoNotConvertFailWithThePlatformErrors) {
  struct Case {
    const char* path;
    const char* value;
    // Each case carries its own check because EXPECT_THROW needs the exception type at compile
    // time and cannot take it from a table.
    std::function<void(const std::function<void()>&)> expectFailure;
  };
  // The sample exception serves only to deduce the type; it is never thrown and its message does
  // not matter.
  auto fails = [](auto exampleException) {
    return [](const std::function<void()>& call) { EXPECT_THROW(call(), decltype(exampleException)); };
  };
  const Case cases[] = {
      {"$.int", "2147483647.5", fails(Platform::OverflowException(""))},
      {"$.int", "-1e10", fails(Platform::OverflowException(""))},
      {"$.int", R"("2.5")", fails(Platform::FormatException(""))},
      {"$.flag", R"("yes")", fails(Platform::FormatException(""))},
      {"$.flag", R"("1")", fails(Platform::FormatException(""))},
      {"$.id", R"("not-a-uuid")", fails(Platform::FormatException(""))},
      {"$.id", "5", fails(Platform::FormatException(""))},
      {"$.day", "5", fails(Platform::InvalidCastException(""))},
      {"$.day", R"("someday")", fails(Platform::FormatException(""))},
      {"$.number", R"("many")", fails(Platform::FormatException(""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.value);
    // Cutting off "$." is enough here, since none of these paths has a bracket or a second
    // segment.
    const std::string member = std::string(c.path).substr(2);
    c.expectFailure([&] { KeyParameters(c.path, member, c.value); });
  }
}

// The schema knows the ulid format, but there is no parameter type for it, so the failure concerns
// the type and not the value. The word "propertyType" is a literal part of the expected text and
// is not replaced by the name of the actual type.
TEST(AddParameterFilters, ATypeNoKeyColumnHoldsIsATechnicalFailureWithTheFixedText) {
  try {
    KeyParameters("$.ulid", "ulid", R"("01ARZ3NDEKTSV4RRFFQ69G5FAV")");
    FAIL() << "no failure";
  } catch (const Brastoke::Shared::Infrastructure::Exceptions::TechnicalException& error) {
    ASSERT_EQ(error.Error().Details.size(), 1u);
    EXPECT_EQ(error.Error().Details[0].Message, "Type not supported AddParameterByValueType: propertyType");
  }
}

TEST(AddParameterFilters, EveryPathOfEveryKeyGivesOneParameterInOrder) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Schema = SchemaOf(kDocument);
  definition->Keys = {EntityKey{"Pair", {"$.int", "$.text"}, true}, EntityKey{"Many", {"$.texts[*]"}, false}};
  EntityInstance instance;
  instance.EntityDefinition = definition;
  instance.Payload = Platform::Json::Parse(R"({"int":1,"text":"t","texts":["x"]})");
  // Starts with a parameter already in the list to show that the function appends and leaves
  // earlier entries in place. The names then follow the order of the keys and, within a key, of
  // its paths, and [*] leaves no trace in them.
  std::vector<Parameter> parameters{Parameter("@entity_id", Platform::Uuid())};
  EntityInstanceRepository::AddParameterFilters(parameters, instance);
  std::vector<std::string> names;
  for (const auto& parameter : parameters) names.push_back(parameter.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"@entity_id", "@key_pair_int", "@key_pair_text", "@key_many_texts"}));
}

// IntegerArray is the one array type accepted, and it maps to the same INTEGER as a single value.
// A Date column is "date", even though AddParameterFilters passes its value as a Timestamp.
TEST(GetDabaseType, MapsTheColumnTypesAndRefusesTheOthersByName) {
  const std::pair<PropertyType, const char*> mapped[] = {
      {PropertyType::Date, "date"},
      {PropertyType::DateTime, "timestamp(6) with time zone"},
      {PropertyType::Number, "DOUBLE PRECISION"},
      {PropertyType::Integer, "INTEGER"},
      {PropertyType::IntegerArray, "INTEGER"},
      {PropertyType::Guid, "UUID"},
      {PropertyType::String, "TEXT"},
      {PropertyType::Boolean, "BOOLEAN"},
  };
  for (const auto& [type, text] : mapped) EXPECT_EQ(EntityDefinitionRepository::GetDabaseType(type), text) << text;

  for (auto type : {PropertyType::None, PropertyType::DateArray, PropertyType::DateTimeArray, PropertyType::NumberArray,
                    PropertyType::Ulid, PropertyType::UlidArray, PropertyType::GuidArray, PropertyType::StringArray,
                    PropertyType::BooleanArray}) {
    // The try block sits inside the loop, so a type that is wrongly accepted is recorded and the
    // remaining ones are still checked.
    try {
      EntityDefinitionRepository::GetDabaseType(type);
      ADD_FAILURE() << Platform::Text::EnumText(type);
    } catch (const Platform::NotSupportedException& error) {
      EXPECT_EQ(error.what(), "Type '" + Platform::Text::EnumText(type) + "' is not supported.");
    }
  }
}

// Writing is strict: fixed member order, no spaces, and an empty name or an empty list is written
// out instead of being omitted.
TEST(StoredKeysAndFilters, AreCompactJsonWithTheDeclaredMemberNamesAndReadBackLeniently) {
  std::vector<EntityKey> keys{EntityKey{"Code", {"$.code"}, true}, EntityKey{"", {"$.a", "$.b"}, false}};
  EXPECT_EQ(Platform::Json::Write(EntityDefinitionRepository::KeysToJson(keys)),
            R"([{"Name":"Code","PropertyPaths":["$.code"],"Unique":true},)"
            R"({"Name":"","PropertyPaths":["$.a","$.b"],"Unique":false}])");
  EXPECT_EQ(Platform::Json::Write(EntityDefinitionRepository::FiltersToJson({EntityFilter{"F", "$.f"}})),
            R"([{"Name":"F","PropertyPath":"$.f"}])");
  EXPECT_EQ(Platform::Json::Write(EntityDefinitionRepository::KeysToJson({})), "[]");

  // Reading tolerates any member order and ignores unknown members such as "Other". Names are
  // case-sensitive, so "name" and "unique" in the second object leave Name empty and Unique false.
  // Even an empty object yields an entry, which is why three are expected.
  auto read = EntityDefinitionRepository::KeysFromJson(Platform::Json::Parse(
      R"([{"Unique":true,"Other":1,"PropertyPaths":["$.x"],"Name":"X"},{"name":"lower","unique":true},{}])"));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].Name, "X");
  EXPECT_EQ(read[0].PropertyPaths, std::vector<std::string>{"$.x"});
  EXPECT_TRUE(read[0].Unique);
  EXPECT_EQ(read[1].Name, "");
  EXPECT_FALSE(read[1].Unique);
  EXPECT_TRUE(read[2].PropertyPaths.empty());
  // A JSON null counts as no keys, but a single object in place of the array is refused, as the
  // last check of this test shows.
  EXPECT_TRUE(EntityDefinitionRepository::KeysFromJson(Platform::Json::Parse("null")).empty());

  auto filters = EntityDefinitionRepository::FiltersFromJson(Platform::Json::Parse(R"([{"PropertyPath":"$.p"}])"));
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0].PropertyPath, "$.p");
  EXPECT_THROW(EntityDefinitionRepository::KeysFromJson(Platform::Json::Parse(R"({"Name":"X"})")), std::exception);
}

}  // namespace

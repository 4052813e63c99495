/*
 * Checks how a path into a JSON payload becomes a list of key values. GetEntityValues is run over
 * one shared payload, first with paths that give values, then with paths that throw. The last test
 * calls GetElementValue on single parsed values to pin down the conversion of numbers, texts and
 * booleans.
 */
#include "domains/entities/entity_instance.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/json/json.hpp"

namespace {

using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::KeyValue;
using Platform::Json::Parse;

// Parsed once at start-up and only read afterwards. The last member is literally named "lines[*]";
// as "$.lines[*].sku" must give x and y, the mark has to be read as a step through the array and
// not as part of that name.
const Platform::Json::Value kPayload = Parse(R"({
  "code": "A-1",
  "a": {"b": [1, 2]},
  "lines": [{"sku": "x", "qty": 2}, {"sku": "y", "qty": 3.5}],
  "tags": ["red", "blue"],
  "active": true,
  "huge": 1e400,
  "nothing": null,
  "info": {"deep": {"code": "D"}},
  "matrix": [[1, 2], [3]],
  "lines[*]": "literal"
})");

struct ValuesCase {
  std::string_view path;
  std::vector<KeyValue> values;
};

class GetEntityValuesTest : public testing::TestWithParam<ValuesCase> {};

TEST_P(GetEntityValuesTest, FollowsThePathAndSpreadsArrays) {
  EXPECT_EQ(EntityInstance::GetEntityValues(kPayload, GetParam().path), GetParam().values) << GetParam().path;
}

// The leading "$." is optional, and an array at the end of a path is spread even without the mark:
// "$.tags" and "$.tags[*]" both give red and blue. Integers arrive as doubles, so [1, 2] becomes
// 1.0 and 2.0. The number 1e400 is beyond the range of a double and gives the empty alternative.
INSTANTIATE_TEST_SUITE_P(Paths, GetEntityValuesTest,
                         testing::Values(ValuesCase{"$.code", {std::string("A-1")}},
                                         ValuesCase{"code", {std::string("A-1")}},
                                         ValuesCase{"$.a.b", {1.0, 2.0}},
                                         ValuesCase{"$.lines[*].sku", {std::string("x"), std::string("y")}},
                                         ValuesCase{"lines[*].sku", {std::string("x"), std::string("y")}},
                                         ValuesCase{"$.lines[*].qty", {2.0, 3.5}},
                                         ValuesCase{"$.tags[*]", {std::string("red"), std::string("blue")}},
                                         ValuesCase{"$.tags", {std::string("red"), std::string("blue")}},
                                         ValuesCase{"$.active", {true}},
                                         ValuesCase{"$.huge", {std::monostate{}}},
                                         ValuesCase{"$.info.deep.code", {std::string("D")}}));

TEST(GetEntityValues, FailsOnMissingMembersWrongKindsAndNonKeyValues) {
  EXPECT_THROW(EntityInstance::GetEntityValues(kPayload, "$.missing"), Platform::KeyNotFoundException);
  EXPECT_THROW(EntityInstance::GetEntityValues(kPayload, "$.lines[*].missing"),
               Platform::KeyNotFoundException);
  // A step into a value of the wrong kind is a different failure from a missing member: "code" is
  // a string and has no members, and "info" is an object, so "[*]" cannot spread it.
  EXPECT_THROW(EntityInstance::GetEntityValues(kPayload, "$.code.x"), Platform::InvalidOperationException);
  EXPECT_THROW(EntityInstance::GetEntityValues(kPayload, "$.info[*].deep"),
               Platform::InvalidOperationException);
  EXPECT_THROW(EntityInstance::GetEntityValues(kPayload, "$.code[*].x"), Platform::InvalidOperationException);

  // Only one level of array is spread. Both matrix paths arrive at the items [1, 2] and [3], which
  // are arrays themselves, so the message names "Array".
  const std::pair<std::string_view, std::string_view> unsupported[] = {{"$.nothing", "Null"},
                                                                       {"$.info", "Object"},
                                                                       {"$.matrix", "Array"},
                                                                       {"$.matrix[*]", "Array"},
                                                                       {"$.lines[*]", "Object"}};
  for (const auto& [path, kind] : unsupported) {
    try {
      EntityInstance::GetEntityValues(kPayload, path);
      // Reached only when nothing was thrown; it records the failure without ending the loop, so
      // the other paths are still tried.
      ADD_FAILURE() << path;
    } catch (const Platform::InvalidOperationException& error) {
      EXPECT_EQ(error.what(),
                "Unsupported JsonElement ValueKind '" + std::string(kind) + "' in the JSON structure.");
    }
  }
}

TEST(GetElementValue, ConvertsNumbersTextsAndBooleans) {
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("12.5")), KeyValue(12.5));
  // Overflow and underflow differ: a magnitude too large for a double gives the empty key value,
  // while one too small becomes the number 0.0.
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("-1e400")), KeyValue());
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("1e-400")), KeyValue(0.0));
  // Thirty digits do not fit a double exactly; the literal in the expected value is rounded too,
  // so the two can be equal.
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("123456789012345678901234567890")),
            KeyValue(123456789012345678901234567890.0));
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("\"\"")), KeyValue(std::string()));
  EXPECT_EQ(EntityInstance::GetElementValue(Parse("false")), KeyValue(false));
  EXPECT_THROW(EntityInstance::GetElementValue(Platform::Json::Value()), Platform::InvalidOperationException);
}

}  // namespace

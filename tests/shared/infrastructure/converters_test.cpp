/*
 * Checks two JSON converters, one for arbitrary elements and one for optional UUIDs. Read turns a
 * parsed JSON value into the target type, and Write puts JSON text into a string that the caller
 * supplies; two small helpers return that string so that results can be compared directly.
 */
#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/json/json.hpp"
#include "shared/infrastructure/converters/json_element_default_converter.hpp"
#include "shared/infrastructure/converters/json_nullable_guid_converter.hpp"

namespace {

using namespace Brastoke::Shared::Infrastructure::Converters;
using Platform::Uuid;
using Platform::Json::Parse;
using Platform::Json::Value;

std::string WriteElement(const Value& value) {
  std::string out;
  JsonElementDefaultConverter::Write(value, out);
  return out;
}

TEST(JsonElementDefaultConverter, NullReadsAsUndefinedAndUndefinedWritesAsEmptyObject) {
  // Null and undefined become the same state on reading, so a null does not survive the round
  // trip: it is written as an empty object.
  const Value read = JsonElementDefaultConverter::Read(Value(nullptr));
  EXPECT_TRUE(read.IsUndefined());
  EXPECT_EQ(WriteElement(read), "{}");
  EXPECT_EQ(WriteElement(JsonElementDefaultConverter::Read(Value())), "{}");
  // Text must come back exactly as it was: 2.50 keeps its zero, <&> is not escaped, and 1e400
  // stays intact although no double can hold it.
  for (const char* text : {R"({"a":[1,2.50,"<&>"]})", "[]", "0", "\"x\"", "false", "1e400"}) {
    EXPECT_EQ(WriteElement(JsonElementDefaultConverter::Read(Parse(text))), text);
  }
}

std::string WriteGuid(const std::optional<Uuid>& value) {
  std::string out;
  JsonNullableGuidConverter::Write(value, out);
  return out;
}

TEST(JsonNullableGuidConverter, ReadsNullAndEmptyAsNoValueAndAnyUsualForm) {
  const Uuid expected = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  EXPECT_EQ(JsonNullableGuidConverter::Read(Value(nullptr)), std::nullopt);
  // Only a truly empty string means no value. A single space goes on to the UUID parser and is
  // refused, as the next test shows.
  EXPECT_EQ(JsonNullableGuidConverter::Read(Value("")), std::nullopt);
  for (const char* text :
       {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5bd9cb469fa16570867728950e",
        "{0f8fad5b-d9cb-469f-a165-70867728950e}", " (0f8fad5b-d9cb-469f-a165-70867728950e) "}) {
    EXPECT_EQ(JsonNullableGuidConverter::Read(Value(text)), expected) << text;
  }
}

TEST(JsonNullableGuidConverter, RefusesMalformedTextsAndOtherTokens) {
  EXPECT_THROW(JsonNullableGuidConverter::Read(Value("not-a-uuid")), Platform::FormatException);
  EXPECT_THROW(JsonNullableGuidConverter::Read(Value(" ")), Platform::FormatException);
  // Valid JSON of the wrong kind raises InvalidOperationException, which sets it apart from a
  // string that is not a UUID.
  for (const char* text : {"12", "true", "[]", "{}"}) {
    EXPECT_THROW(JsonNullableGuidConverter::Read(Parse(text)), Platform::InvalidOperationException) << text;
  }
}

TEST(JsonNullableGuidConverter, WritesNullOrTheLowerCaseHyphenatedString) {
  EXPECT_EQ(WriteGuid(std::nullopt), "null");
  // The input has neither hyphens nor lower-case letters, so the output cannot be a mere copy of
  // it.
  EXPECT_EQ(WriteGuid(Uuid::Parse("0F8FAD5BD9CB469FA16570867728950E")),
            "\"0f8fad5b-d9cb-469f-a165-70867728950e\"");
}

}  // namespace

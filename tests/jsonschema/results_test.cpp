// The shape of hierarchical output: every evaluated subschema leaves a unit, valid or not, with its
// evaluation path, absolute schema location and instance location.
#include <gtest/gtest.h>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;

JsonSchema::EvaluationResults Evaluate(std::string_view schema, std::string_view instance) {
  JsonSchema::EvaluationOptions options;
  options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  options.schemaRegistry.Register(JsonSchema::Schema::FromText(
      R"({"$id": "https://example.com/name", "type": "string", "minLength": 1})"));
  return JsonSchema::Schema::FromText(schema).Evaluate(Json::Parse(instance), options);
}

TEST(HierarchicalOutput, ValidUnitsStayWithTheirLocations) {
  auto results = Evaluate(R"({"$id": "https://example.com/person", "properties": {"name": {"$ref": "name"}}})",
                          R"({"name": "Ann"})");
  ASSERT_TRUE(results.IsValid());
  EXPECT_EQ(results.EvaluationPath(), "");
  EXPECT_EQ(results.SchemaLocation(), "https://example.com/person#");
  EXPECT_EQ(results.InstanceLocation(), "");
  // The sizes are asserted, not just expected, because the index on the next line would otherwise
  // run past an empty list.
  ASSERT_EQ(results.Details().size(), 1u);
  const auto& property = results.Details()[0];
  EXPECT_TRUE(property.IsValid());
  EXPECT_EQ(property.EvaluationPath(), "/properties/name");
  EXPECT_EQ(property.SchemaLocation(), "https://example.com/person#/properties/name");
  EXPECT_EQ(property.InstanceLocation(), "/name");
  ASSERT_EQ(property.Details().size(), 1u);
  const auto& reference = property.Details()[0];
  EXPECT_EQ(reference.EvaluationPath(), "/properties/name/$ref");
  // Past a $ref the two locations part: the evaluation path keeps the way taken through the
  // referring schema, while the schema location starts again at the root of the schema referred
  // to.
  EXPECT_EQ(reference.SchemaLocation(), "https://example.com/name#");
  EXPECT_EQ(reference.InstanceLocation(), "/name");
  EXPECT_FALSE(reference.HasDetails());
}

TEST(HierarchicalOutput, FailingKeywordSitsOnTheUnitOfItsSchema) {
  // Two failures at different depths: "id" is absent from the root object, and the empty name has
  // 0 characters against a minLength of 1.
  auto results = Evaluate(R"({"required": ["id"], "properties": {"name": {"$ref": "https://example.com/name"}}})",
                          R"({"name": ""})");
  ASSERT_FALSE(results.IsValid());
  ASSERT_EQ(results.Errors().size(), 1u);
  EXPECT_EQ(results.Errors()[0].first, "required");
  const auto& reference = results.Details().at(0).Details().at(0);
  EXPECT_FALSE(reference.IsValid());
  ASSERT_EQ(reference.Errors().size(), 1u);
  EXPECT_EQ(reference.Errors()[0].first, "minLength");
  EXPECT_EQ(reference.Errors()[0].second, "Value has 0 characters but should have at least 1");
}

TEST(HierarchicalOutput, AUnitCopiedOutOfItsTreeKeepsItsTextsAndErrors) {
  // The copy is declared outside the block so that the results it came from are destroyed before
  // the checks. A unit that merely pointed into its tree would then dangle.
  JsonSchema::EvaluationResults copy;
  {
    const auto results = Evaluate(R"({"items": {"type": "integer"}})", R"(["a", 1, "b"])");
    // The item 1 is a valid integer but still takes a place in the list, so "b" is found at index
    // 2 and not at 1.
    copy = results.Details().at(2);
  }
  EXPECT_FALSE(copy.IsValid());
  EXPECT_EQ(copy.EvaluationPath(), "/items");
  // A schema without an $id gets its locations under this default base.
  EXPECT_EQ(copy.SchemaLocation(), "urn:veltrane:schema#/items");
  EXPECT_EQ(copy.InstanceLocation(), "/2");
  ASSERT_EQ(copy.Errors().size(), 1u);
  EXPECT_EQ(copy.Errors()[0].first, "type");
  EXPECT_EQ(copy.Errors()[0].second, R"(Value is "string" but should be "integer")");
}

TEST(HierarchicalOutput, FlagOutputCarriesOnlyTheVerdict) {
  // The output format is left at its default, which is the flag.
  JsonSchema::EvaluationOptions options;
  auto results = JsonSchema::Schema::FromText(R"({"properties": {"a": {"type": "string"}}})")
                     .Evaluate(Json::Parse(R"({"a": 1})"), options);
  EXPECT_FALSE(results.IsValid());
  EXPECT_FALSE(results.HasDetails());
  EXPECT_TRUE(results.Errors().empty());
}

}  // namespace

/*
 * Checks path lookup and name search over JSON documents. A path text is first split into
 * segments, which then lead from the root to one value, either through the strict read-only
 * FindElementsByPath or through FindNodesByPath, which hands out changeable nodes and tolerates
 * gaps. FindPropertiesByName needs no path and walks the document lazily. Results refer into the
 * document, so it has to outlive them.
 */
#include "shared/infrastructure/extensions/json_extensions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/json/json.hpp"

namespace {

using namespace Brastoke::Shared::Infrastructure::Extensions;
using Platform::Json::Parse;
using Platform::Json::Value;

// The root mark is dropped only as the full prefix "$.", so "$a.b" keeps "$a". The rest is cut at
// each dot: "$.a..b" gives "a", "", "b", and an empty text still gives one empty segment. Brackets
// have no special meaning.
TEST(SkipRootIndicatorAndSplitPath, DropsTheRootAndKeepsEmptySegments) {
  using testing::ElementsAre;
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("$.a.b"), ElementsAre("a", "b"));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("a.b"), ElementsAre("a", "b"));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("$."), ElementsAre(""));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("$.a..b"), ElementsAre("a", "", "b"));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("$a.b"), ElementsAre("$a", "b"));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath("$.tags[*]"), ElementsAre("tags[*]"));
  EXPECT_THAT(SkipRootIndicatorAndSplitPath(""), ElementsAre(""));
}

TEST(FindElementsByPath, YieldsTheOneValueAtThePathOrFails) {
  // "tags[*]" is an ordinary member name here, matched literally by its segment.
  const Value document = Parse(R"({"a":{"b":5,"n":null,"list":[1]},"tags[*]":true})");
  const auto found = FindElementsByPath(document, {"a", "b"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get(), Value(5));
  // A JSON null counts as a found value here, unlike in FindNodesByPath.
  EXPECT_TRUE(FindElementsByPath(document, {"a", "n"})[0].get().IsNull());
  EXPECT_EQ(FindElementsByPath(document, {"tags[*]"})[0].get(), Value(true));

  EXPECT_THROW(FindElementsByPath(document, {"a", "missing"}), Platform::KeyNotFoundException);
  // Stepping into a number fails differently from a missing member, and an array cannot be entered
  // with "0" as an index.
  EXPECT_THROW(FindElementsByPath(document, {"a", "b", "c"}), Platform::InvalidOperationException);
  EXPECT_THROW(FindElementsByPath(document, {"a", "list", "0"}), Platform::InvalidOperationException);
  EXPECT_THROW(FindElementsByPath(document, {}), Platform::ArgumentOutOfRangeException);
}

TEST(FindNodesByPath, GivesChangeableNodesAndNothingForMissingOrNullMembers) {
  Value document = Parse(R"({"a":{"b":5,"n":null},"s":"text"})");
  auto found = FindNodesByPath(document, {"a", "b"});
  ASSERT_EQ(found.size(), 1u);
  // Assigning through the reference changes the document itself, which the next line confirms.
  found[0].get() = Value("replaced");
  EXPECT_EQ(document["a"]["b"], Value("replaced"));

  EXPECT_TRUE(FindNodesByPath(document, {"a", "missing"}).empty());
  EXPECT_TRUE(FindNodesByPath(document, {"missing", "b"}).empty());
  EXPECT_TRUE(FindNodesByPath(document, {"a", "n"}).empty());
  // A null in the middle of the path ends the search quietly, whereas the string "s" below throws.
  EXPECT_TRUE(FindNodesByPath(document, {"a", "n", "deeper"}).empty());
  EXPECT_THROW(FindNodesByPath(document, {"s", "x"}), Platform::InvalidOperationException);
  EXPECT_THROW(FindNodesByPath(document, {}), Platform::ArgumentOutOfRangeException);
}

// Drains the lazy sequence into copies, so the results stay valid after the document is gone.
std::vector<Value> Collect(const Value& document, std::string name) {
  std::vector<Value> found;
  for (const Value& value : FindPropertiesByName(document, std::move(name))) found.push_back(value);
  return found;
}

// A match is yielded before the walk goes inside it, so the outer object comes before its own
// "inner". Names are compared with case, which leaves out "$REF", and a string element "$ref" in
// an array is not a property.
TEST(FindPropertiesByName, WalksDepthFirstWithOuterMatchesFirst) {
  const Value document = Parse(R"({
    "$ref": {"id": 1, "$ref": "inner"},
    "list": [{"$ref": "first"}, [{"$ref": "second"}], "$ref"],
    "$REF": "other case",
    "tail": {"x": {"$ref": "last"}}
  })");
  const auto found = Collect(document, "$ref");
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0], Parse(R"({"id": 1, "$ref": "inner"})"));
  EXPECT_EQ(found[1], Value("inner"));
  EXPECT_EQ(found[2], Value("first"));
  EXPECT_EQ(found[3], Value("second"));
  EXPECT_EQ(found[4], Value("last"));
  EXPECT_TRUE(Collect(Parse("[1, \"$ref\", null]"), "$ref").empty());
  EXPECT_TRUE(Collect(Value("$ref"), "$ref").empty());
}

TEST(FindPropertiesByName, StopsWalkingWhenTheConsumerStops) {
  // A consumer that stops after the first match never reaches the rest of a large document.
  Platform::Json::Array items(100'000, Parse(R"({"$ref":"x"})"));
  Value document = Parse(R"({"$ref":"first"})");
  // The array is added after "$ref", so the first match comes before any of its items.
  document.AsObject().Add("items", Value(std::move(items)));
  auto sequence = FindPropertiesByName(document, "$ref");
  auto it = sequence.begin();
  ASSERT_NE(it, sequence.end());
  EXPECT_EQ(*it, Value("first"));
  // Resuming moves on to the first array item; the remaining items are never asked for.
  ++it;
  EXPECT_EQ(*it, Value("x"));
}

}  // namespace

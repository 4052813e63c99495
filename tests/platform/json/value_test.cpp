/*
 * Checks the JSON value type through its public interface: how values are built, looked up,
 * compared, hashed, copied and moved. Many cases start from text through Parse and check the
 * result through Write or the typed accessors, so a failure can also come from the parser or the
 * writer. Two parameterized suites hold the larger tables: one compares pairs of documents in both
 * directions, the other repeats the same series of object edits at several sizes.
 */
#include "platform/json/value.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/writer.hpp"

namespace {

using Platform::Json::Array;
using Platform::Json::Kind;
using Platform::Json::Object;
using Platform::Json::Parse;
using Platform::Json::Value;
using Platform::Json::Write;

TEST(Value, UndefinedIsDistinctFromNull) {
  const Value absent;
  const Value null = nullptr;
  EXPECT_TRUE(absent.IsUndefined());
  EXPECT_TRUE(null.IsNull());
  EXPECT_NE(absent, null);
  const auto document = Parse(R"({"present":null})");
  EXPECT_TRUE(document["present"].IsNull());
  // Lookup by operator[] is total: a missing name, a name below null, an index past the end, a
  // negative index and a name applied to an array give undefined and do not throw. Find reports
  // the same miss as a null pointer.
  EXPECT_TRUE(document["missing"].IsUndefined());
  EXPECT_EQ(document.Find("missing"), nullptr);
  EXPECT_TRUE(document["present"]["deeper"].IsUndefined());
  EXPECT_TRUE(Parse("[1]")[1].IsUndefined());
  EXPECT_TRUE(Parse("[1]")[-1].IsUndefined());
  EXPECT_EQ(Parse("[1]")[0].AsNumber().ToInt64(), 1);
  EXPECT_TRUE(Parse("[1]")["name"].IsUndefined());
}

TEST(Value, UndefinedMembersAreLeftOutAndUndefinedElementsWrittenAsNull) {
  Object object;
  object.Add("a", Value());
  object.Add("b", nullptr);
  object.Add("c", Array{Value(), 1});
  // The undefined member "a" disappears, but the undefined array element has to be written as
  // null: leaving it out would move the 1 from index 1 to index 0.
  EXPECT_EQ(Write(Value(std::move(object))), R"({"b":null,"c":[null,1]})");
  // Undefined at the top level has neither a member to leave out nor a position to fill, so
  // writing it throws.
  EXPECT_THROW(Write(Value()), Platform::InvalidOperationException);
}

TEST(Value, ObjectsBuildFromAListOfMembers) {
  const Value built = Object{{"name", "x"}, {"list", Array{1, true, nullptr}}, {"inner", Object{{"a", 2.5}}}};
  EXPECT_EQ(Write(built), R"({"name":"x","list":[1,true,null],"inner":{"a":2.5}})");
  Value changed = built;
  *changed.Find("name") = "y";
  EXPECT_EQ(changed["name"].AsString(), "y");
  EXPECT_EQ(built["name"].AsString(), "x");
}

TEST(Value, ConstructorsPickTheKind) {
  EXPECT_EQ(Value(true).GetKind(), Kind::Boolean);
  // A string literal is a pointer, which C++ converts to bool before it considers a class type;
  // this pins that text still becomes a string.
  EXPECT_EQ(Value("text").GetKind(), Kind::String);
  EXPECT_EQ(Value(std::string_view("text")).AsString(), "text");
  // The literal 0 is also a null pointer constant, so this pins that the number is chosen.
  EXPECT_EQ(Value(0).AsNumber().ToInt64(), 0);
  EXPECT_EQ(Value(-5).AsNumber().Text(), "-5");
  // 2^64 - 1 does not fit a signed 64-bit integer, so the digits are compared as text.
  EXPECT_EQ(Value(std::numeric_limits<std::uint64_t>::max()).AsNumber().Text(), "18446744073709551615");
  EXPECT_EQ(Value(2.5).AsNumber().Text(), "2.5");
  EXPECT_EQ(Value(Array{}).GetKind(), Kind::Array);
  EXPECT_EQ(Value(Object{}).GetKind(), Kind::Object);
  EXPECT_EQ(Platform::Json::KindName(Kind::Undefined), "undefined");
  EXPECT_EQ(Platform::Json::KindName(Kind::Object), "object");
}

TEST(Value, AccessorsOfAnotherKindThrowOrGiveNull) {
  const Value text = "x";
  EXPECT_THROW(text.AsNumber(), Platform::InvalidOperationException);
  EXPECT_THROW(text.AsObject(), Platform::InvalidOperationException);
  EXPECT_THROW(Value().AsBoolean(), Platform::InvalidOperationException);
  // The If accessors answer a wrong kind with a null pointer, where the As accessors above throw.
  EXPECT_EQ(text.IfNumber(), nullptr);
  EXPECT_EQ(text.IfArray(), nullptr);
  ASSERT_NE(text.IfString(), nullptr);
  try {
    text.AsArray();
  } catch (const Platform::InvalidOperationException& error) {
    EXPECT_STREQ(error.what(), "JSON value is string, not array");
  }
}

TEST(Value, AtNamesTheMissingMemberAndRefusesOtherKinds) {
  const Value object = Parse(R"({"a": 1, "a": 2})");
  // With a repeated name the last member counts, so "a" gives 2 and not 1.
  EXPECT_EQ(object.At("a"), Value(2));
  try {
    object.At("code");
    ADD_FAILURE() << "no exception";
  } catch (const Platform::KeyNotFoundException& error) {
    EXPECT_STREQ(error.what(), "JSON object has no member 'code'");
  }
  EXPECT_THROW(Parse("[1]").At("a"), Platform::InvalidOperationException);
}

// Unlike GetKind, which gives Boolean for both, this naming keeps true and false apart.
TEST(Value, KindNamesOfTheStoredFormsMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "Null"}, {"true", "True"}, {"false", "False"}, {"1", "Number"},
      {"\"x\"", "String"}, {"[]", "Array"}, {"{}", "Object"},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(Platform::Json::ValueKindName(Parse(text)), name) << text;
  EXPECT_EQ(Platform::Json::ValueKindName(Value()), "Undefined");
}

struct EqualityCase {
  std::string left;
  std::string right;
  bool equal;
  // GoogleTest finds this friend by argument-dependent lookup and uses it to show a failing case
  // as its two texts.
  friend void PrintTo(const EqualityCase& value, std::ostream* out) {
    *out << value.left << " vs " << value.right;
  }
};

class ValueEquality : public testing::TestWithParam<EqualityCase> {};

// Both directions are compared because a check that walks one side's members could miss extra ones
// on the other. Hashes are compared just for equal pairs, since unequal values may collide.
TEST_P(ValueEquality, ComparesByValue) {
  const auto left = Parse(GetParam().left);
  const auto right = Parse(GetParam().right);
  EXPECT_EQ(left == right, GetParam().equal);
  EXPECT_EQ(right == left, GetParam().equal);
  if (GetParam().equal) {
    EXPECT_EQ(Hash(left), Hash(right)) << "equal values share their hash";
  }
}

// Numbers are equal by their exact value and not by spelling or as doubles: 1e400 is beyond a
// double's range, yet equals 10e399, as 10 x 10^399 = 10^400. Member order is ignored, element
// order counts. A repeated name stands for its last value, so {"a":1,"a":2} equals {"a":2} but not
// {"a":1}.
INSTANTIATE_TEST_SUITE_P(
    Documents, ValueEquality,
    testing::Values(
        EqualityCase{"1", "1.0", true}, EqualityCase{R"({"a":1,"b":[1,2]})", R"({"b":[1,2.0],"a":1})", true},
        EqualityCase{"[1,2]", "[2,1]", false}, EqualityCase{R"({"a":1})", R"({"a":1,"b":2})", false},
        EqualityCase{R"({"a":1,"b":2})", R"({"a":1,"c":2})", false}, EqualityCase{"0", "false", false},
        EqualityCase{"null", "false", false}, EqualityCase{R"("1")", "1", false},
        EqualityCase{"[]", "{}", false}, EqualityCase{R"({"a":{"x":[null]}})", R"({"a":{"x":[null]}})", true},
        EqualityCase{R"({"a":{"x":[null]}})", R"({"a":{"x":[false]}})", false},
        EqualityCase{R"({"a":1,"a":2})", R"({"a":2})", true},
        EqualityCase{R"({"a":1,"a":2})", R"({"a":1})", false}, EqualityCase{R"("é")", R"("\u00e9")", true},
        EqualityCase{"1e400", "1e+400", true}, EqualityCase{"1e400", "10e399", true},
        EqualityCase{"-0", "0", true}, EqualityCase{"0.5", "5e-1", true},
        EqualityCase{"123456789012345678901234567890", "1.2345678901234567890123456789e29", true},
        EqualityCase{"9223372036854775807", "9223372036854775807.0", true}));

TEST(Value, LargeObjectsCompareRegardlessOfOrder) {
  Object forward;
  Object backward;
  for (int i = 0; i < 100; ++i) forward.Add("k" + std::to_string(i), i);
  for (int i = 99; i >= 0; --i) backward.Add("k" + std::to_string(i), i);
  EXPECT_EQ(Value(forward), Value(backward));
  // One changed value, 50 to 51, among 100 members must be enough to make the objects differ.
  backward.Set("k50", 51);
  EXPECT_NE(Value(forward), Value(backward));
}

TEST(Value, CopiesAreDeep) {
  const auto original = Parse(R"({"list":[1,{"name":"a"}]})");
  Value copy = original;
  copy.AsObject().Find("list")->AsArray()[1].AsObject().Set("name", "b");
  EXPECT_EQ(original["list"][1]["name"].AsString(), "a");
  EXPECT_EQ(copy["list"][1]["name"].AsString(), "b");
}

TEST(Value, MovesLeaveTheSourceUndefined) {
  Value source = Parse(R"({"a":[1,2,3]})");
  Value target = std::move(source);
  EXPECT_TRUE(source.IsUndefined());
  EXPECT_EQ(Write(target), R"({"a":[1,2,3]})");
  // Assigning a part of a value to the value itself must not read freed memory.
  target = std::move(target.AsObject().Find("a")->AsArray()[1]);
  // The element at index 1 of [1,2,3] is 2.
  EXPECT_EQ(Write(target), "2");
}

class ObjectLookup : public testing::TestWithParam<int> {};

// Sizes on both sides of the point where lookup switches from scanning to the hash index.
TEST_P(ObjectLookup, FindsAddsReplacesAndRemoves) {
  const int size = GetParam();
  Object object;
  for (int i = 0; i < size; ++i) object.Add("key" + std::to_string(i), i);
  for (int i = 0; i < size; ++i) {
    const Value* found = object.Find("key" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->AsNumber().ToInt64(), i);
  }
  EXPECT_EQ(object.Find("key-missing"), nullptr);
  // The lookups above may already have built an index, which must take in members added later.
  object.Add("late", "added after a lookup");
  EXPECT_EQ(object.Find("late")->AsString(), "added after a lookup");
  // Add does not replace: it appends a second "key0", and Find gives the later one.
  object.Add("key0", "repeated");
  EXPECT_EQ(object.Find("key0")->AsString(), "repeated");
  object.Set("key1", "replaced");
  EXPECT_EQ(object.Find("key1")->AsString(), "replaced");
  // Set replaced "key1" in place, so the growth is the two Adds: for size 2 the names are key0,
  // key1, late, key0, which makes 4.
  EXPECT_EQ(object.Size(), static_cast<std::size_t>(size + 2));
  // Remove takes out both members called "key0"; otherwise Contains would still find one. Those
  // behind them move up, so "key1" becomes the first.
  EXPECT_TRUE(object.Remove("key0"));
  EXPECT_FALSE(object.Contains("key0"));
  EXPECT_FALSE(object.Remove("key0"));
  EXPECT_EQ(object.Find("late")->AsString(), "added after a lookup");
  EXPECT_EQ(object[0].Name, "key1");
  const Object copy = object;
  EXPECT_EQ(copy.Find("late")->AsString(), "added after a lookup");
  EXPECT_EQ(copy.Find("key1")->AsString(), "replaced");
}

// The smallest size is 2 because the sequence needs both "key0" and "key1".
INSTANTIATE_TEST_SUITE_P(Sizes, ObjectLookup, testing::Values(2, 16, 17, 1000, 50000));

// No lookup happens before the threads start, so the very first ones, where an index might be
// built, run at the same time.
TEST(Object, ConcurrentLookupsOnASharedLargeObjectAgree) {
  Object object;
  for (int i = 0; i < 5000; ++i) object.Add("k" + std::to_string(i), i);
  const Value shared(std::move(object));
  std::vector<std::thread> threads;
  std::vector<int> misses(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared, &misses, t] {
      for (int i = 0; i < 5000; ++i) {
        const Value* found = shared.Find("k" + std::to_string(i));
        // Each thread counts in its own element, so no lock is needed; the vector is read after
        // the joins.
        if (found == nullptr || found->AsNumber().ToInt64() != i) ++misses[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(misses, std::vector<int>(8, 0));
}

}  // namespace

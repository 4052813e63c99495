// What a caller meets when a schema cannot be evaluated: typed errors that name the place, never a
// crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "jsonschema/schema_exceptions.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;
using JsonSchema::Schema;

// With no options given, each call gets a new set with an empty registry. Exceptions of the
// evaluation pass through to the test.
bool IsValid(const Schema& schema, std::string_view instance, const JsonSchema::EvaluationOptions& options = {}) {
  return schema.Evaluate(Json::Parse(instance), options).IsValid();
}

TEST(References, UnresolvableReferenceNamesTheUri) {
  auto schema = Schema::FromText(R"({"$id": "https://example.com/root", "properties": {"a": {"$ref": "other.json#/x"}}})");
  try {
    IsValid(schema, R"({"a": 1})");
    FAIL() << "expected an exception";
  } catch (const JsonSchema::UnresolvedReferenceException& error) {
    EXPECT_EQ(error.Uri(), "https://example.com/other.json#/x");
    EXPECT_EQ(error.SchemaLocation(), "https://example.com/root#/properties/a/$ref");
  }
  EXPECT_TRUE(IsValid(schema, R"({"b": 1})")) << "a reference that is never reached is not an error";
}

TEST(References, ResolveAgainstTheRegistryOfTheOptions) {
  JsonSchema::EvaluationOptions options;
  options.schemaRegistry.Register(Schema::FromText(
      R"({"$id": "https://example.com/person", "required": ["name"], "$defs": {"id": {"$anchor": "id", "type": "string"}}})"));
  auto schema = Schema::FromText(
      R"({"$id": "https://example.com/order", "properties": {"buyer": {"$ref": "person"}, "code": {"$ref": "person#id"}}})");
  EXPECT_TRUE(IsValid(schema, R"({"buyer": {"name": "x"}, "code": "a"})", options));
  EXPECT_FALSE(IsValid(schema, R"({"buyer": {}})", options));
  EXPECT_FALSE(IsValid(schema, R"({"code": 1})", options));
  EXPECT_THROW(IsValid(schema, R"({"code": 1})"), JsonSchema::UnresolvedReferenceException)
      << "another set of options has its own empty registry";
}

// A cycle means that a schema is entered again while it is still being evaluated at the same place
// in the instance. The cases close the loop through different keywords, because each of them
// applies a subschema without moving down the instance.
TEST(References, CycleAtTheSameInstanceLocationIsAnEvaluationError) {
  const char* other = R"({"$id": "https://example.com/b", "$ref": "a"})";
  // The way runs from a through $defs/x to b and back to a, so this loop spans two schema
  // documents and needs the registry to close.
  const char* crossing =
      R"({"$id": "https://example.com/a", "$ref": "#/$defs/x", "$defs": {"x": {"$ref": "b"}}})";
  struct Case {
    const char* schema;
    const char* instance;
    // The location of the schema whose second entry closes the loop, which the error has to name.
    const char* revisited;
  };
  // Each case is built so that the evaluation must reach the reference: anyOf starts with false
  // and has to try its second branch, "if" is true so that "then" applies, and dependentSchemas
  // gets an instance that has the key "k".
  const Case cases[] = {
      {R"({"$ref": "#"})", "1", "urn:veltrane:schema#"},
      {R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"allOf": [{"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"})",
       "1", "urn:veltrane:schema#/$defs/a"},
      {R"({"$defs": {"a": {"anyOf": [false, {"$ref": "#/$defs/a"}]}}, "$ref": "#/$defs/a"})", "1",
       "urn:veltrane:schema#/$defs/a"},
      {R"({"$defs": {"a": {"not": {"$ref": "#/$defs/a"}}}, "$ref": "#/$defs/a"})", "1",
       "urn:veltrane:schema#/$defs/a"},
      {R"({"$defs": {"a": {"if": true, "then": {"$ref": "#/$defs/a"}}}, "$ref": "#/$defs/a"})", "1",
       "urn:veltrane:schema#/$defs/a"},
      {R"({"$defs": {"a": {"dependentSchemas": {"k": {"$ref": "#/$defs/a"}}}}, "$ref": "#/$defs/a"})",
       R"({"k": 1})", "urn:veltrane:schema#/$defs/a"},
      {crossing, "1", "https://example.com/a#/$defs/x"},
  };
  for (const auto& [text, instance, revisited] : cases) {
    auto schema = Schema::FromText(text);
    // Both formats are run because a verdict alone and a full tree of units must agree on where
    // the cycle is.
    for (auto format : {JsonSchema::OutputFormat::Flag, JsonSchema::OutputFormat::Hierarchical}) {
      JsonSchema::EvaluationOptions options;
      options.outputFormat = format;
      // Registered for all the cases, though just the crossing one refers to them.
      options.schemaRegistry.Register(Schema::FromText(crossing));
      options.schemaRegistry.Register(Schema::FromText(other));
      try {
        IsValid(schema, instance, options);
        // ADD_FAILURE records the miss and lets the remaining cases run, where FAIL would leave
        // the test.
        ADD_FAILURE() << "expected an exception for " << text;
      } catch (const JsonSchema::EvaluationException& error) {
        EXPECT_EQ(error.SchemaLocation(), revisited) << text;
        EXPECT_NE(std::string(error.what()).find("Reference cycle"), std::string::npos) << error.what();
      }
    }
  }
  // Both branches of allOf enter $defs/b, but the first has ended before the second starts. A
  // check that remembered finished schemas as well as open ones would reject this.
  EXPECT_TRUE(
      IsValid(Schema::FromText(R"({"$defs": {"a": {"allOf": [{"$ref": "#/$defs/b"}, {"$ref": "#/$defs/b"}]},
      "b": {"type": "integer"}}, "$ref": "#/$defs/a"})"),
              "1"))
      << "a reference met twice side by side is no cycle";
  // The same schema is open several times here, at the root, at /children/0 and at
  // /children/0/children/0. The instance location is therefore part of what makes a cycle.
  auto tree = Schema::FromText(R"({"properties": {"children": {"items": {"$ref": "#"}}, "name": {"type": "string"}}})");
  EXPECT_TRUE(IsValid(tree, R"({"children": [{"children": [{"name": "leaf"}]}]})"))
      << "recursion that moves down the instance is no cycle";
  // The wrong type sits in the innermost node, which shows that the recursion really gets down
  // there.
  EXPECT_FALSE(IsValid(tree, R"({"children": [{"children": [{"name": 1}]}]})"));
}

TEST(Limits, DeepNestingIsAnErrorNotAStackOverflow) {
  // Each nested array passes through two schemas, the items subschema and the root it refers to.
  // 300 arrays thus open about 600 schemas, beyond the 400 levels counted in the next test.
  auto schema = Schema::FromText(R"({"items": {"$ref": "#"}})");
  std::string deep = std::string(300, '[') + std::string(300, ']');
  Json::ParseOptions parse;
  // The parser has a depth limit of its own. It is raised above 300 so that the errors below come
  // from the schema code and not from parsing.
  parse.maxDepth = 1000;
  EXPECT_THROW(schema.Evaluate(Json::Parse(deep, parse), {}), JsonSchema::EvaluationException);
  std::string nested = "true";
  // Wraps from the inside out: true, then {"not": true}, and so on for 300 levels. This depth is
  // refused when the schema is built, with another exception type than the evaluation throws.
  for (int i = 0; i < 300; ++i) nested = R"({"not": )" + nested + "}";
  EXPECT_THROW(Schema::FromJson(Json::Parse(nested, parse)), JsonSchema::InvalidSchemaException);
}

// A chain of nodes that hold nothing but a reference is checked against the depth limit as a whole: the
// limit falls at the same node as when each node is entered in turn (as with hierarchical output).
TEST(Limits, ChainOfReferencesEndsAtTheDepthLimit) {
  // Builds the definitions r0 to rN, where each refers to the next and rN wants an integer.
  // chain(2) gives r0 to r1 to r2, with the root referring to r0.
  auto chain = [](int references) {
    std::string defs;
    for (int i = 0; i < references; ++i)
      defs += "\"r" + std::to_string(i) + "\": {\"$ref\": \"#/$defs/r" + std::to_string(i + 1) + "\"}, ";
    defs += "\"r" + std::to_string(references) + "\": {\"type\": \"integer\"}";
    return Schema::FromText(R"({"$ref": "#/$defs/r0", "$defs": {)" + defs + "}}");
  };
  const auto deepest = chain(398);
  // One reference more puts r399 on level 401: the root is level 1 and r0 is level 2, so rN is
  // level N + 2. That is why the error names r399.
  const auto tooDeep = chain(399);
  for (auto format : {JsonSchema::OutputFormat::Flag, JsonSchema::OutputFormat::Hierarchical}) {
    JsonSchema::EvaluationOptions options;
    options.outputFormat = format;
    EXPECT_TRUE(IsValid(deepest, "1", options)) << "the root, 398 references and their target: 400 levels";
    // A fraction fails the integer type at the far end, so the chain is followed to its target and
    // not cut short with a valid verdict.
    EXPECT_FALSE(IsValid(deepest, "1.5", options));
    try {
      IsValid(tooDeep, "1", options);
      ADD_FAILURE() << "expected an exception";
    } catch (const JsonSchema::EvaluationException& error) {
      EXPECT_EQ(error.SchemaLocation(), "urn:veltrane:schema#/$defs/r399");
      EXPECT_NE(std::string(error.what()).find("nested deeper than the limit"), std::string::npos) << error.what();
    }
  }
}

TEST(Limits, HostilePatternEndsTheEvaluationInsteadOfHanging) {
  auto schema = Schema::FromText(R"({"pattern": "^(a+)+$"})");
  // The nested quantifiers can split 40 letters in 2^39 ways, and the "!" makes every split fail,
  // so a backtracking search would not end in reasonable time.
  EXPECT_THROW(IsValid(schema, "\"" + std::string(40, 'a') + "!\""), JsonSchema::EvaluationException);
  EXPECT_TRUE(IsValid(schema, R"("aaaa")"));
}

// Levels that each apply the next one twice at the same instance: 2^levels leaves.
std::string InPlaceFanOut(int levels) {
  // For two levels, d0 applies d1 twice and d1 applies d2 twice, which gives four visits to the
  // integer check in d2. The text grows by one definition per level while the work doubles.
  std::string defs;
  for (int i = 0; i < levels; ++i) {
    const std::string next = "{\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"}";
    defs += "\"d" + std::to_string(i) + "\": {\"allOf\": [" + next + ", " + next + "]}, ";
  }
  defs += "\"d" + std::to_string(levels) + "\": {\"type\": \"integer\"}";
  return R"({"$ref": "#/$defs/d0", "$defs": {)" + defs + "}}";
}

TEST(Limits, AnEvaluationBeyondItsStepBudgetIsAnEvaluationError) {
  // The enum holds 0 to 99999 and the instance holds 2,000 copies of 99999, the last value.
  // Comparing in order takes 2,000 times 100,000, or 200 million comparisons, twice the budget,
  // although neither text is large.
  std::string hugeEnum = R"({"items": {"enum": [)";
  for (int i = 0; i < 100'000; ++i) hugeEnum += (i ? "," : "") + std::to_string(i);
  hugeEnum += "]}}";
  std::string lastValues = "[";
  for (int i = 0; i < 2'000; ++i) lastValues += i ? ",99999" : "99999";
  lastValues += "]";
  struct Case {
    std::string schema;
    std::string instance;
    // A prefix, as the fan-out may run out of steps in any of its definitions d0 to d40.
    const char* location;
  };
  // No options are passed, so the budget has to hold by default. The fan-out of 40 levels would
  // have 2^40 leaves, about a trillion.
  const Case cases[] = {
      {InPlaceFanOut(40), "1", "urn:veltrane:schema#/$defs/d"},
      {hugeEnum, lastValues, "urn:veltrane:schema#/items/enum"},
  };
  for (const auto& [schemaText, instance, location] : cases) {
    const auto schema = Schema::FromText(schemaText);
    const auto started = std::chrono::steady_clock::now();
    try {
      IsValid(schema, instance);
      ADD_FAILURE() << "expected an exception for " << schemaText.substr(0, 60);
    } catch (const JsonSchema::EvaluationException& error) {
      EXPECT_TRUE(error.SchemaLocation().starts_with(location)) << error.SchemaLocation();
      EXPECT_NE(std::string(error.what()).find("more than its budget of 100000000 steps"), std::string::npos)
          << error.what();
    }
    // The step count is what ends the evaluation; the clock is there to catch a budget that is
    // checked too seldom.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "a hang guard, not a figure";
  }
  EXPECT_TRUE(IsValid(Schema::FromText(InPlaceFanOut(16)), "1")) << "65,536 leaves are within the budget";
  // Starts as 1,999,999 commas between brackets; the loop then overwrites the odd positions with
  // 7. That leaves one million items separated by 999,999 commas, an ordinary large instance which
  // must still pass.
  std::string million = "[" + std::string(1'000'000 * 2 - 1, ',') + "]";
  for (std::size_t i = 1; i < million.size(); i += 2) million[i] = '7';
  EXPECT_TRUE(IsValid(Schema::FromText(R"({"items": {"type": "integer", "minimum": 0}})"), million));
}

TEST(Limits, HierarchicalOutputBeyondItsBoundIsAnEvaluationError) {
  // Builds an array of strings, so that an integer check fails on each item and leaves an error
  // text in the output.
  auto failingItems = [](std::size_t count) {
    std::string items = "[";
    for (std::size_t i = 0; i < count; ++i) items += i ? ",\"x\"" : "\"x\"";
    return items + "]";
  };
  struct Case {
    const char* schema;
    std::string instance;
    const char* location;
  };
  // The bound is on bytes, not on the number of units. The first case passes it with a million
  // small errors. The second has just 2,000, but their instance locations repeat a key of 100,000
  // characters, which comes to 200 million.
  const Case cases[] = {
      {R"({"items": {"type": "integer"}})", failingItems(1'000'000), "urn:veltrane:schema#/items"},
      {R"({"additionalProperties": {"items": {"type": "integer"}}})",
       R"({")" + std::string(100'000, 'k') + R"(": )" + failingItems(2'000) + "}",
       "urn:veltrane:schema#/additionalProperties/items"},
  };
  for (const auto& [text, instance, location] : cases) {
    const auto schema = Schema::FromText(text);
    JsonSchema::EvaluationOptions options;
    options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
    try {
      IsValid(schema, instance, options);
      ADD_FAILURE() << "expected an exception for " << text;
    } catch (const JsonSchema::EvaluationException& error) {
      EXPECT_TRUE(error.SchemaLocation().starts_with(location)) << error.SchemaLocation();
      EXPECT_NE(
          std::string(error.what()).find("Hierarchical output needs more than its bound of 100000000 bytes"),
          std::string::npos)
          << error.what();
    }
    // The same schema and instance without hierarchical output give a plain invalid verdict, so
    // the bound belongs to the output and not to the evaluation.
    EXPECT_FALSE(IsValid(schema, instance)) << "the flag needs no output";
  }
  JsonSchema::EvaluationOptions options;
  options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  const auto results = Schema::FromText(R"({"items": {"type": "integer"}})")
                           .Evaluate(Json::Parse(failingItems(100'000)), options);
  EXPECT_EQ(results.Details().size(), 100'000u) << "100,000 errors are within the bound";
}

TEST(InvalidSchema, NamesTheOffendingLocation) {
  struct Case {
    const char* schema;
    const char* location;
  };
  // A keyword with a bad value is named by its own location. A value that is no schema at all,
  // such as 5 under "a" or the array at the root, is named by the place where the schema should
  // be.
  const Case cases[] = {
      {R"({"properties": {"a": 5}})", "urn:veltrane:schema#/properties/a"},
      {R"({"minLength": -1})", "urn:veltrane:schema#/minLength"},
      {R"({"pattern": "(unclosed"})", "urn:veltrane:schema#/pattern"},
      {R"({"type": "text"})", "urn:veltrane:schema#/type"},
      {R"({"type": []})", "urn:veltrane:schema#/type"},
      {R"({"required": [1]})", "urn:veltrane:schema#/required"},
      {R"({"allOf": []})", "urn:veltrane:schema#/allOf"},
      {"[]", "urn:veltrane:schema#"},
  };
  for (const auto& [text, location] : cases) {
    try {
      // The exception comes from building the schema, before there is any instance.
      Schema::FromText(text);
      ADD_FAILURE() << text << " compiled";
    } catch (const JsonSchema::InvalidSchemaException& error) {
      EXPECT_EQ(error.SchemaLocation(), location) << text;
    }
  }
}

TEST(Numbers, AMultipleOfTooCostlyToDecideIsAnEvaluationErrorNamingTheKeyword) {
  // The divisor has 1,000 digits and the number below has 1,000,001, both written out in full.
  // Giving up on the division must surface as an error, since either verdict would be a guess.
  auto schema = Schema::FromText(R"({"properties": {"n": {"multipleOf": 3)" + std::string(999, '1') + "}}}");
  const std::string instance = R"({"n": 7)" + std::string(1'000'000, '3') + "}";
  try {
    IsValid(schema, instance);
    FAIL() << "expected an exception";
  } catch (const JsonSchema::EvaluationException& error) {
    EXPECT_EQ(error.SchemaLocation(), "urn:veltrane:schema#/properties/n/multipleOf");
    EXPECT_NE(std::string(error.what()).find("too costly to decide"), std::string::npos) << error.what();
  }
}

TEST(Patterns, ASearchBeyondTheBacktrackingLimitIsAnEvaluationErrorNotANoMatch) {
  // The second alternative matches any text that starts with "a", so the true answer is a match.
  // Taking an exhausted first alternative for a failed one would turn a valid instance into an
  // invalid one. The raw string has the delimiter x because the pattern itself ends in a
  // parenthesis and a quote.
  auto schema = Schema::FromText(R"x({"properties": {"p": {"pattern": "^(?:(a+)+$|a)"}}})x");
  const std::string instance = R"({"p": ")" + std::string(20, 'a') + R"(!"})";
  for (auto format : {JsonSchema::OutputFormat::Flag, JsonSchema::OutputFormat::Hierarchical}) {
    JsonSchema::EvaluationOptions options;
    options.outputFormat = format;
    try {
      IsValid(schema, instance, options);
      FAIL() << "expected an exception";
    } catch (const JsonSchema::EvaluationException& error) {
      EXPECT_EQ(error.SchemaLocation(), "urn:veltrane:schema#/properties/p/pattern");
      EXPECT_NE(std::string(error.what()).find(R"x(pattern "^(?:(a+)+$|a)" backtracks beyond its limit)x"),
                std::string::npos)
          << error.what();
    }
  }
  EXPECT_TRUE(IsValid(schema, R"({"p": "aaaa!"})")) << "a short text is decided";
}

TEST(Patterns, OneEvaluationSharesABudgetOfRegexWorkOverAllItsSearches) {
  // No key matches, as each has a "!" after its letters. With the subschema false, a search
  // wrongly taken for a match would show up as an invalid instance and not as an exception.
  auto schema = Schema::FromText(R"({"patternProperties": {"^(a+)+$": false}})");
  std::string instance = "{";
  for (int i = 0; i < 1000; ++i) {
    // The number at the end keeps the 1,000 keys distinct, and the 16 letters keep a single search
    // small enough to finish. It is the sum of the searches that has to pass the budget.
    instance += (i ? ",\"" : "\"") + std::string(16, 'a') + "!" + std::to_string(i) + "\": 1";
  }
  instance += "}";
  const auto started = std::chrono::steady_clock::now();
  try {
    IsValid(schema, instance);
    FAIL() << "expected an exception";
  } catch (const JsonSchema::EvaluationException& error) {
    // The keyword is named without the pattern under it, since the budget is shared by the
    // searches and not owned by one of them.
    EXPECT_EQ(error.SchemaLocation(), "urn:veltrane:schema#/patternProperties");
    EXPECT_NE(std::string(error.what()).find("budget of regular-expression work"), std::string::npos) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "not a timing figure: a hang guard";
  EXPECT_TRUE(IsValid(schema, R"({"aaaa!": 1, "aaaaaaaaaaaaaaaa!": 2})")) << "a few such keys are decided";
}

}  // namespace

// Output units as a caller sees them, from the case files in cases/: each case names a schema, an
// instance, the expected validity and every keyword message of the hierarchical output in depth-first
// order, as "#<evaluation path> @ #<instance location> : <keyword> : <message>".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A unit's own messages come before those of its details, which gives the depth-first order the
// case files list.
void Flatten(const JsonSchema::EvaluationResults& unit, std::vector<std::string>& out) {
  for (const auto& [keyword, message] : unit.Errors())
    out.push_back("#" + std::string(unit.EvaluationPath()) + " @ #" + std::string(unit.InstanceLocation()) +
                  " : " + std::string(keyword) + " : " + std::string(message));
  for (const auto& detail : unit.Details()) Flatten(detail, out);
}

class OutputCase : public testing::Test {
 public:
  explicit OutputCase(Json::Value testCase) : case_(std::move(testCase)) {}

  void TestBody() override {
    JsonSchema::EvaluationOptions options;
    options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
    // Format is asserted only if the case says true; another value leaves it off.
    options.requireFormatValidation = case_["formatAssertion"] == Json::Value(true);
    auto schema = JsonSchema::Schema::FromJson(case_["schema"]);
    auto results = schema.Evaluate(case_["instance"], options);
    EXPECT_EQ(results.IsValid(), case_["valid"].AsBoolean());
    std::vector<std::string> expected;
    for (const auto& line : case_["errors"].AsArray()) expected.push_back(line.AsString());
    std::vector<std::string> actual;
    Flatten(results, actual);
    EXPECT_EQ(actual, expected);
    // The second run takes the same schema and instance, so a difference can come only from the
    // output format.
    options.outputFormat = JsonSchema::OutputFormat::Flag;
    EXPECT_EQ(schema.Evaluate(case_["instance"], options).IsValid(), results.IsValid()) << "flag output disagrees";
  }

 private:
  Json::Value case_;
};

// Replaces each character that is not a letter or digit: "a b-c" becomes "a_b_c". The cast matters
// because isalnum is undefined for negative char values.
std::string TestName(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

// Runs while static objects are initialized, so the tests are registered before main starts them.
// The path is relative: the working directory must contain cases, and directory_iterator throws if
// it does not.
const bool kRegistered = [] {
  for (const auto& entry : std::filesystem::directory_iterator("cases")) {
    if (entry.path().extension() != ".json") continue;
    std::string suite = "Output_" + TestName(entry.path().stem().string());
    Json::Value cases = Json::Parse(ReadFile(entry.path()));
    for (const auto& testCase : cases.AsArray()) {
      // The lambda copies the case, as cases is gone by the time the test is built; googletest
      // deletes the object it returns.
      testing::RegisterTest(suite.c_str(), TestName(testCase["description"].AsString()).c_str(), nullptr, nullptr,
                            entry.path().c_str(), 1, [testCase]() -> testing::Test* { return new OutputCase(testCase); });
    }
  }
  return true;
}();

}  // namespace

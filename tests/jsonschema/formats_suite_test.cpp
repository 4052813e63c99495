/*
 * Turns case files on disk into individually named GoogleTest tests while the program starts. The
 * initialiser of a namespace-scope constant lists the files of each dialect and registers a
 * factory for each one. When the runner calls a factory, the resulting object parses its file,
 * compares each usable case with the checker and weighs the outcome against the list of known
 * failures. Registration runs before main, so whatever it reads must already be initialised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "jsonschema/formats.hpp"
#include "platform/json/parser.hpp"

// Runs the string cases of the official suite's optional/format files for both dialects through
// IsValidFormat, one test per file. Cases listed in format_known_failures.txt are expected to fail;
// any other failure, and a listed case that passes, fails the test.
namespace JsonSchema {
namespace {

namespace fs = std::filesystem;

// Initialised at run time in order of definition, so this has to stay above kRegistered, which
// reads it during start-up.
const fs::path kSuiteRoot = fs::path(VELTRANE_SHARED_DIR) / "testdata" / "json-schema-test-suite" / "tests";
// Found next to this source through the path the compiler recorded, so the source tree must be
// reachable when the tests run.
const fs::path kKnownFailuresFile = fs::path(__FILE__).parent_path() / "format_known_failures.txt";
constexpr const char* kDialects[] = {"draft2020-12", "draft7"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// One line per case, "<dialect>/<file> | <group description> | <test description> | <reason>";
// blank lines and lines starting with '#' are comments.
std::set<std::string> ReadKnownFailures() {
  std::set<std::string> cases;
  std::istringstream lines(ReadFile(kKnownFailuresFile));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    // The last separator is the one that cuts off the reason, so a reason must not contain " | "
    // itself. "draft7/date.json | g | t | why" is stored as "draft7/date.json | g | t", the form
    // RunSuiteFile builds as its key.
    const std::size_t reason = line.rfind(" | ");
    cases.insert(line.substr(0, reason));
  }
  return cases;
}

// Any further keyword could decide the expected verdict, which IsValidFormat alone cannot
// reproduce. {"format": "date", "minLength": 3} is therefore left out, and so is a boolean schema.
bool IsPlainFormatSchema(const Platform::Json::Value& schema) {
  const auto* object = schema.IfObject();
  if (object == nullptr || !schema["format"].IsString()) return false;
  return std::all_of(object->begin(), object->end(),
                     [](const auto& member) { return member.Name == "format" || member.Name == "$schema"; });
}

void RunSuiteFile(const fs::path& file, const std::string& label,
                  const std::set<std::string>& knownFailures) {
  const auto groups = Platform::Json::Parse(ReadFile(file));
  int checked = 0;
  for (const auto& group : groups.AsArray()) {
    if (!IsPlainFormatSchema(group["schema"])) continue;
    const std::string& format = group["schema"]["format"].AsString();
    for (const auto& test : group["tests"].AsArray()) {
      const auto* text = test["data"].IfString();
      // The checker takes text only, so cases with numbers, null or other instances do not count
      // as checked.
      if (text == nullptr) continue;
      ++checked;
      const std::string key =
          label + " | " + group["description"].AsString() + " | " + test["description"].AsString();
      const bool expected = test["valid"].AsBoolean();
      // True when the checker agrees with the suite. A listed case must give false here, so fixing
      // a format forces its entry out of the list.
      const bool passes = IsValidFormat(format, *text) == expected;
      if (knownFailures.contains(key)) {
        EXPECT_FALSE(passes) << "listed as a known failure but passes now: " << key;
      } else {
        EXPECT_TRUE(passes) << key << "\n  format \"" << format << "\" on \"" << *text << "\" should be "
                            << (expected ? "valid" : "invalid");
      }
    }
  }
  // Without this, a file whose schemas were all skipped would pass while testing nothing.
  EXPECT_GT(checked, 0) << "no string case with a plain format schema in " << file;
}

// Overrides TestBody directly because the file is known only at run time, where the TEST macros
// cannot help.
class SuiteFileTest : public testing::Test {
 public:
  SuiteFileTest(fs::path file, std::string label) : file_(std::move(file)), label_(std::move(label)) {}
  void TestBody() override { RunSuiteFile(file_, label_, ReadKnownFailures()); }

 private:
  fs::path file_;
  std::string label_;
};

// Makes an absent folder a failing test instead of a dialect that silently has no tests.
class MissingSuiteTest : public testing::Test {
 public:
  explicit MissingSuiteTest(fs::path folder) : folder_(std::move(folder)) {}
  void TestBody() override { FAIL() << "suite folder missing: " << folder_; }

 private:
  fs::path folder_;
};

std::vector<fs::path> SuiteFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the registration order stable.
  std::sort(files.begin(), files.end());
  return files;
}

// Registered at start-up so that each suite file is a test of its own, named after it.
const bool kRegistered = [] {
  for (const char* dialect : kDialects) {
    const fs::path folder = kSuiteRoot / dialect / "optional" / "format";
    std::error_code error;
    // The error_code overload reports a missing folder as false instead of throwing during
    // start-up.
    if (!fs::is_directory(folder, error)) {
      // GoogleTest takes the fixture class from the factory's return type and wants one per suite.
      // Returning testing::Test* lets both classes share FormatSuite.
      testing::RegisterTest("FormatSuite", dialect, nullptr, nullptr, __FILE__, __LINE__,
                            [folder]() -> testing::Test* { return new MissingSuiteTest(folder); });
      continue;
    }
    for (const auto& file : SuiteFiles(folder)) {
      const std::string label = std::string(dialect) + "/" + file.filename().string();
      std::string name = std::string(dialect) + "_" + file.stem().string();
      // Keeps names to identifier characters: "date-time.json" under "draft2020-12" becomes
      // "draft2020_12_date_time", while the label keeps the original spelling for the
      // known-failure key.
      std::replace_if(
          name.begin(), name.end(), [](char c) { return c == '-' || c == '.'; }, '_');
      testing::RegisterTest("FormatSuite", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [file, label]() -> testing::Test* { return new SuiteFileTest(file, label); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace JsonSchema

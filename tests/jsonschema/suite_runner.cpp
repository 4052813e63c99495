// Runs a JSON Schema Test Suite checkout (tests/<dialect>/ and remotes/) against the evaluator.
// Usage: jsonschema_suite <suite folder> <meta-schema folder> [<known failures file>]
// Each case runs with flag and with hierarchical output. Every case of tests/<dialect>/*.json must pass; a failing case under optional/ must be listed in the
// known failures file ("<file> | <group> | <test> | <reason>"), and optional cases must pass at 95% or more.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/json_access.hpp"
#include "jsonschema/schema.hpp"

namespace fs = std::filesystem;
namespace Json = JsonSchema::Json;

namespace {

// Checked in addition to the known failures: listing a failing optional case excuses that case but
// still lowers the share.
constexpr double kOptionalFloor = 0.95;

struct Dialect {
  std::string folder;
  std::string metaSchema;
};
// MetaSchemaOfRemote reads the 2020-12 address from index 0, so that entry has to stay first.
const Dialect kDialects[] = {
    {"draft2020-12", "https://json-schema.org/draft/2020-12/schema"},
    {"draft7", "http://json-schema.org/draft-07/schema#"},
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, which is then left to the parser to deal with.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Includes the carriage return, so a list saved with Windows line ends gives the same keys. When a
// first kept character exists a last one does too, so testing begin alone is enough.
std::string Trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r");
  auto end = text.find_last_not_of(" \t\r");
  return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin, end - begin + 1));
}

using CaseKey = std::tuple<std::string, std::string, std::string>;

// Collects (file, group, test) keys that main compares with its own. Duplicate lines collapse in
// the set, and a file that cannot be opened gives an empty set, so every failure then counts as
// unexpected.
std::set<CaseKey> ReadKnownFailures(const fs::path& path) {
  std::set<CaseKey> known;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits on a bar with a space on both sides, so a bare "|" inside a name survives. For
    // "a.json | g | t | why" the loop stores a.json, g and t, and the rest after the last bar is
    // added below.
    for (auto bar = line.find(" | "); bar != std::string::npos; bar = line.find(" | ", start)) {
      fields.push_back(Trim(std::string_view(line).substr(start, bar - start)));
      // Three is the length of the separator " | ".
      start = bar + 3;
    }
    fields.push_back(Trim(std::string_view(line).substr(start)));
    // The reason is not needed for a match and is dropped. Lines with fewer than three fields are
    // skipped without a message.
    if (fields.size() >= 3) known.emplace(fields[0], fields[1], fields[2]);
  }
  return known;
}

// Picks the dialect for a remote that does not declare its own, from the first folder of its path:
// "draft7/x.json" gives draft-07. Older drafts are read as draft-07, and 2019-09 and v1 as
// 2020-12. A file in another folder, or directly under remotes, takes the dialect being run.
std::string MetaSchemaOfRemote(const fs::path& relative, const std::string& fallback) {
  std::string first = relative.begin()->string();
  if (first == "draft7" || first == "draft6" || first == "draft4" || first == "draft3")
    return "http://json-schema.org/draft-07/schema#";
  if (first == "draft2020-12" || first == "draft2019-09" || first == "v1") return kDialects[0].metaSchema;
  return fallback;
}

/// Meta-schemas first, so that remotes naming a custom meta-schema find it; then the remotes by retrieval URI.
JsonSchema::Registry BuildRegistry(const fs::path& suite, const fs::path& metaSchemas, const std::string& fallback) {
  JsonSchema::Registry registry;
  std::vector<fs::path> metaFiles;
  for (const auto& entry : fs::recursive_directory_iterator(metaSchemas))
    if (entry.is_regular_file() && entry.path().extension() == ".json") metaFiles.push_back(entry.path());
  // Directory iteration has no specified order. Sorting makes the order of registration, and with
  // it what each schema can already find, the same on every machine.
  std::sort(metaFiles.begin(), metaFiles.end());
  for (const auto& path : metaFiles) {
    JsonSchema::CompileOptions options;
    // Points at the registry being filled, so each meta-schema sees those registered before it. An
    // exception here is not caught and ends the build, unlike one from a remote.
    options.metaSchemas = &registry;
    registry.Register(JsonSchema::Schema::FromText(ReadFile(path), options));
  }
  std::vector<fs::path> remotes;
  for (const auto& entry : fs::recursive_directory_iterator(suite / "remotes"))
    if (entry.is_regular_file() && entry.path().extension() == ".json") remotes.push_back(entry.path());
  std::sort(remotes.begin(), remotes.end());
  for (const auto& path : remotes) {
    fs::path relative = fs::relative(path, suite / "remotes");
    JsonSchema::CompileOptions options;
    options.retrievalUri = "http://localhost:1234/" + relative.generic_string();
    options.metaSchemas = &registry;
    options.defaultMetaSchema = MetaSchemaOfRemote(relative, fallback);
    // A remote that does not compile is reported and left out, and the run goes on without it.
    try {
      registry.Register(JsonSchema::Schema::FromText(ReadFile(path), options));
    } catch (const std::exception& error) {
      std::cerr << "remote " << relative.generic_string() << " not registered: " << error.what() << "\n";
    }
  }
  return registry;
}

// The optional counts are part of passed and failed, not an addition to them. The unexpected count
// covers failures of required cases and of optional cases that are not listed.
struct Tally {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t optionalPassed = 0;
  std::size_t optionalFailed = 0;
  std::size_t unexpected = 0;
};

}  // namespace

// Returns 0 when the run is acceptable, 1 when an unexpected failure occurred or the optional
// share is too low, and 2 when the arguments are missing or no case was found.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " <suite folder> <meta-schema folder> [<known failures file>]\n";
    return 2;
  }
  fs::path suite = argv[1];
  fs::path metaSchemas = argv[2];
  std::set<CaseKey> known = argc > 3 ? ReadKnownFailures(argv[3]) : std::set<CaseKey>{};
  std::set<CaseKey> seenKnown;
  Tally tally;
  for (const auto& dialect : kDialects) {
    fs::path folder = suite / "tests" / dialect.folder;
    // A checkout may lack one dialect. If both are absent no case is counted, and the check at the
    // end returns 2.
    if (!fs::exists(folder)) continue;
    JsonSchema::EvaluationOptions options;
    // Built anew for each dialect, because the fallback meta-schema for undeclared remotes differs
    // and compiled schemas keep what they were compiled with.
    options.schemaRegistry = BuildRegistry(suite, metaSchemas, dialect.metaSchema);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      // This path includes the dialect folder, as in "draft7/optional/x.json", and is the form the
      // known failures file has to use. The next one leaves the dialect out, so the prefix checks
      // work for both.
      std::string relative = fs::relative(path, suite / "tests").generic_string();
      std::string inside = fs::relative(path, folder).generic_string();
      bool optional = inside.starts_with("optional/");
      // Assigned for every file, so the setting does not carry over from a format file to the next
      // one.
      options.requireFormatValidation = inside.starts_with("optional/format/");
      Json::Value groups = Json::Parse(ReadFile(path));
      for (std::size_t g = 0; g < Json::Size(groups); ++g) {
        const Json::Value& group = Json::At(groups, g);
        std::string groupName(Json::String(*Json::Find(group, "description")));
        const Json::Value& tests = *Json::Find(group, "tests");
        // Stays empty when compiling fails. The tests of the group are then still counted one by
        // one, each failing with the compile error.
        std::optional<JsonSchema::Schema> schema;
        std::string compileError;
        try {
          JsonSchema::CompileOptions compile;
          compile.metaSchemas = &options.schemaRegistry;
          compile.defaultMetaSchema = dialect.metaSchema;
          schema = JsonSchema::Schema::FromJson(*Json::Find(group, "schema"), compile);
        } catch (const std::exception& error) {
          compileError = error.what();
        }
        for (std::size_t t = 0; t < Json::Size(tests); ++t) {
          const Json::Value& test = Json::At(tests, t);
          std::string testName(Json::String(*Json::Find(test, "description")));
          bool expected = Json::Bool(*Json::Find(test, "valid"));
          // Empty if the schema compiled, so any text left after the loop below means failure.
          std::string problem = compileError;
          if (schema) {
            for (auto format : {JsonSchema::OutputFormat::Flag, JsonSchema::OutputFormat::Hierarchical}) {
              options.outputFormat = format;
              try {
                bool valid = schema->Evaluate(*Json::Find(test, "data"), options).IsValid();
                if (valid != expected) problem = std::string("expected ") + (expected ? "valid" : "invalid");
              } catch (const std::exception& error) {
                problem = error.what();
              }
              if (!problem.empty()) {
                problem += format == JsonSchema::OutputFormat::Flag ? " (flag output)" : " (hierarchical output)";
                // Stops at the first output format that fails, so a case counts once however many
                // formats are wrong.
                break;
              }
            }
          }
          CaseKey key{relative, groupName, testName};
          bool ok = problem.empty();
          (ok ? tally.passed : tally.failed)++;
          if (optional) (ok ? tally.optionalPassed : tally.optionalFailed)++;
          if (ok) continue;
          // Only optional cases can be excused. A required case listed in the file is still an
          // unexpected failure.
          bool isKnown = optional && known.count(key);
          if (isKnown) seenKnown.insert(key);
          if (!isKnown) ++tally.unexpected;
          std::cout << (isKnown ? "known failure: " : "FAIL: ") << relative << " | " << groupName << " | " << testName
                    << " | " << problem << "\n";
        }
      }
    }
  }
  // Reports listed keys that matched no failing case in this run. It is printed as a hint and does
  // not change the exit code.
  for (const auto& key : known)
    if (!seenKnown.count(key))
      std::cout << "known failure now passes: " << std::get<0>(key) << " | " << std::get<1>(key) << " | "
                << std::get<2>(key) << "\n";
  std::size_t optionalTotal = tally.optionalPassed + tally.optionalFailed;
  // With no optional cases the share is taken as 1.0, which avoids dividing zero by zero and lets
  // the floor hold.
  double optionalShare = optionalTotal ? static_cast<double>(tally.optionalPassed) / optionalTotal : 1.0;
  std::cout << "optional: " << tally.optionalPassed << " of " << optionalTotal << " passed\n";
  std::cout << tally.passed << " passed, " << tally.failed << " failed\n";
  if (tally.passed + tally.failed == 0) {
    // A wrong folder must not pass as a suite without failures.
    std::cerr << "no test cases found under " << (suite / "tests") << "\n";
    return 2;
  }
  // Both conditions count: with 100 optional cases and 6 listed failures nothing is unexpected,
  // but 0.94 is below the floor and the result is 1.
  return tally.unexpected == 0 && optionalShare >= kOptionalFloor ? 0 : 1;
}

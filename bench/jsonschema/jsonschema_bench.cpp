// Throughput of the evaluator on a representative master-data schema, the memory one compiled copy of it
// holds, and the references followed per second in three "$ref" fan-outs of 2^20 leaf evaluations:
// down binary trees (ref_fanout_tree.json: a node refers to itself for its members "l" and "r"), one of
// depth 20 (a 170 MB document, so the walk over it is bound by memory) and one of depth 10 evaluated 1,024
// times (held in cache), and in place on the integer 7 (ref_fanout_in_place.json: each of 20 levels refers
// to the next twice).
// Usage: bench_jsonschema [--write-instances <file>] [--json] [--only once|hierarchical|compile|fanout]
// The instances (100,000, every tenth invalid in a rotating way) are generated deterministically, so that
// bench/jsonschema/run-vs-ajv writes them once and measures ajv on the very same data.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "heap_meter.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;
using Clock = std::chrono::steady_clock;

constexpr int kInstances = 100000;

// An xorshift generator with a fixed start, so each run draws the same sequence. The state must
// not be zero: shifts and xors would keep it zero for good.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Returns 0 to bound - 1; bound must be positive.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(bound)); }
};

std::string Hex(Random& random, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < digits; ++i) out.push_back(kDigits[random.Below(16)]);
  return out;
}

// Builds one instance as a single line of JSON. It takes 33 draws from the generator, one for
// number and 32 for the id, so an instance depends on those generated before it.
std::string Instance(int index, Random& random) {
  const char* statuses[] = {"active", "inactive", "blocked"};
  const char* categories[] = {"retail", "wholesale", "partner"};
  const char* roles[] = {"billing", "technical", "sales"};
  int number = random.Below(10000);
  std::ostringstream out;
  // An index ending in 9 gets one of six faults in turn: 9 gives 0, 19 gives 1, 59 gives 5 and 69
  // gives 0 again. In order they are a malformed email, an unlisted status, a word as a date, a
  // string as rating, two equal tags and an extra property. The -1 matches none of them.
  int fault = index % 10 == 9 ? (index / 10) % 6 : -1;
  // The operands of << are evaluated left to right since C++17, so the Hex draws happen in written
  // order and the id is reproducible. Remainders keep the fields derived from number in range:
  // 9500 gives the code ABC-1500.
  out << R"({"id":")" << Hex(random, 8) << "-" << Hex(random, 4) << "-" << Hex(random, 4) << "-" << Hex(random, 4)
      << "-" << Hex(random, 12) << R"(","code":"ABC-)" << 1000 + number % 9000 << R"(","name":"Customer )" << index
      << R"(","legalName":"Customer )" << index << R"( Limited","email":")"
      << (fault == 0 ? "not-an-email" : "customer" + std::to_string(index) + "@example.com") << R"(","phone":"+41 44 )"
      << 1000000 + number << R"(","status":")" << (fault == 1 ? "archived" : statuses[index % 3])
      << R"(","category":")" << categories[number % 3] << R"(","createdAt":"2024-0)" << 1 + number % 9 << "-1"
      << number % 9 << R"(T10:15:30Z","updatedAt":")" << (fault == 2 ? "yesterday" : "2025-03-01T08:00:00+01:00")
      << R"(","creditLimit":)" << number * 10 << R"(,"discount":)" << (number % 20) / 2.0 << R"(,"rating":)"
      << (fault == 3 ? "\"five\"" : std::to_string(1 + number % 5)) << R"(,"active":)"
      << (number % 2 ? "true" : "false") << R"(,"notes":)" << (number % 4 ? "null" : R"("regular")")
      << R"(,"tags":["a)" << number % 7 << R"(",")" << (fault == 4 ? "a" : "b") << number % 7 << R"("],)"
      << R"("address":{"street":"Main Street )" << number << R"(","city":"Zurich","postalCode":")"
      << 10000 + number * 7 % 90000 << R"(","country":"CH"},"contacts":[{"name":"Ann","email":"ann@example.com","role":")"
      << roles[number % 3] << R"("},{"name":"Bob","email":"bob@example.com"}],"employees":)" << number % 500
      << (fault == 5 ? R"(,"unexpected":true)" : "") << "}";
  return out.str();
}

// A path that cannot be opened yields an empty string, not an error.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr int kRounds = 3;
struct FanOut {
  const char* key;
  const char* schemaFile;
  int treeDepth;  // 0: the integer 7
  int evaluations;
};
constexpr FanOut kFanOuts[] = {{"refsTreeDepth20", VELTRANE_BENCH_FANOUT_TREE, 20, 1},
                               {"refsTreeDepth10", VELTRANE_BENCH_FANOUT_TREE, 10, 1024},
                               {"refsInPlace", VELTRANE_BENCH_FANOUT_IN_PLACE, 0, 1}};

/// The floor beside a tree fan-out: a plain walk over the same document, which any answer needs.
std::size_t Walk(const Json::Value& value) {
  const auto* object = value.IfObject();
  if (object == nullptr) return value.IfNumber() != nullptr;
  std::size_t leaves = 0;
  for (const auto& member : *object) leaves += Walk(member.Value);
  return leaves;
}

std::string TreeText(int depth) {
  return depth == 0 ? "7" : R"({"l":)" + TreeText(depth - 1) + R"(,"r":)" + TreeText(depth - 1) + "}";
}

/// The best of a few rounds: the machine is shared, and the best round is the least disturbed one.
template <typename Fn>
double PerSecond(int count, Fn&& body) {
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) body(i);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // 100,000 calls in half a second give 200,000; the largest of the three rounds is returned.
    best = std::max(best, count / seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::string instancesFile;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--json") json = true;
    if (argument == "--write-instances" && i + 1 < argc) instancesFile = argv[++i];
    if (argument == "--only" && i + 1 < argc) only = argv[++i];
  }
  std::string schemaText = ReadFile(VELTRANE_BENCH_SCHEMA);
  Random random;
  std::vector<std::string> texts;
  for (int i = 0; i < kInstances; ++i) texts.push_back(Instance(i, random));
  if (!instancesFile.empty()) {
    std::ofstream out(instancesFile);
    for (const auto& text : texts) out << text << "\n";
    return 0;
  }
  std::vector<Json::Value> instances;
  for (const auto& text : texts) instances.push_back(Json::Parse(text));

  Json::Value schemaDocument = Json::Parse(schemaText);
  Bench::HeapMeter meter;
  auto measured = JsonSchema::Schema::FromJson(schemaDocument);
  const auto [retained, peak] = meter.Stop();

  auto schema = JsonSchema::Schema::FromText(schemaText);
  JsonSchema::EvaluationOptions flag;
  JsonSchema::EvaluationOptions hierarchical;
  hierarchical.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  hierarchical.requireFormatValidation = flag.requireFormatValidation = true;

  int invalid = 0;
  for (const auto& instance : instances) invalid += !schema.Evaluate(instance, flag).IsValid();

  std::size_t sink = 0;
  auto runs = [&](const char* phase) { return only.empty() || only == phase; };
  double flagThenErrors = !runs("once") ? 0 : PerSecond(kInstances, [&](int i) {
    if (!schema.Evaluate(instances[i], flag).IsValid()) sink += schema.Evaluate(instances[i], hierarchical).Details().size();
  });
  double alwaysHierarchical = !runs("hierarchical") ? 0 :
      PerSecond(kInstances, [&](int i) { sink += schema.Evaluate(instances[i], hierarchical).Details().size(); });
  double compilePerInstance = !runs("compile") ? 0 : PerSecond(kInstances / 4, [&](int i) {
    JsonSchema::EvaluationOptions options;
    options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
    options.requireFormatValidation = true;
    auto fresh = JsonSchema::Schema::FromText(schemaText);
    sink += fresh.Evaluate(instances[i], options).IsValid();
  });
  // References followed per second (every shape follows 2^21 - 2 references to reach 2^20 leaves), and for
  // the trees the nodes a plain walk over the same document visits per second.
  struct Rates {
    double references = 0;
    double walk = 0;
  };
  auto fanOutRates = [&](const FanOut& fanOut) {
    const auto schema = JsonSchema::Schema::FromText(ReadFile(fanOut.schemaFile));
    const Json::Value instance = Json::Parse(fanOut.treeDepth ? TreeText(fanOut.treeDepth) : "7");
    if (!schema.Evaluate(instance, flag).IsValid()) std::abort();
    const double references =
        static_cast<double>(fanOut.evaluations) * ((2 << (fanOut.treeDepth ? fanOut.treeDepth : 20)) - 2);
    auto perSecond = [&](auto&& once) {
      return references * PerSecond(2, [&](int) {
               for (int i = 0; i < fanOut.evaluations; ++i) once();
             });
    };
    Rates rates;
    rates.references = perSecond([&] { sink += schema.Evaluate(instance, flag).IsValid(); });
    if (fanOut.treeDepth) rates.walk = perSecond([&] { sink += Walk(instance); });
    return rates;
  };
  std::vector<Rates> fanOuts;
  for (const auto& fanOut : kFanOuts) fanOuts.push_back(runs("fanout") ? fanOutRates(fanOut) : Rates{});
  if (json) {
    std::printf(
        "{\"instances\":%d,\"invalid\":%d,\"compiledOnce\":%.0f,\"compiledOnceHierarchical\":%.0f,"
        "\"compilePerInstance\":%.0f,\"retainedBytes\":%lld,\"peakCompileBytes\":%lld,",
        kInstances, invalid, flagThenErrors, alwaysHierarchical, compilePerInstance, retained, peak);
    for (std::size_t i = 0; i < fanOuts.size(); ++i)
      std::printf("\"%s\":%.0f,\"%sWalk\":%.0f,", kFanOuts[i].key, fanOuts[i].references, kFanOuts[i].key,
                  fanOuts[i].walk);
    std::printf("\"sink\":%zu}\n", sink);
  } else {
    std::printf("instances %d (invalid %d)\n", kInstances, invalid);
    std::printf("compiled once, all errors of the invalid ones: %.0f validations/s\n", flagThenErrors);
    std::printf("compiled once, hierarchical output for every instance: %.0f validations/s\n", alwaysHierarchical);
    std::printf("compile then evaluate per instance: %.0f validations/s\n", compilePerInstance);
    auto nanoseconds = [](double rate) { return rate > 0 ? 1e9 / rate : 0.0; };
    for (std::size_t i = 0; i < fanOuts.size(); ++i)
      std::printf("\"$ref\" fan-out %s: %.1f ns per reference (a walk over the document: %.1f ns per node)\n",
                  kFanOuts[i].key, nanoseconds(fanOuts[i].references), nanoseconds(fanOuts[i].walk));
    std::printf("one compiled schema: %lld bytes retained, %lld bytes peak while compiling\n", retained, peak);
  }
  return 0;
}

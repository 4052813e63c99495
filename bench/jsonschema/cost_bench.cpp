// What hostile instances cost the evaluator: uniqueItems over 100,000 integers and over 20,000 small
// objects (the median of seven rounds, beside a floor measured in the same run: a deep copy of the same
// array, one walk over every item as any answer needs), and the peak memory of hierarchical output per
// error unit for an instance with 100,000 errors. Usage: bench_jsonschema_cost
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "heap_meter.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;
using Clock = std::chrono::steady_clock;

// Odd, so the sorted times have a single middle entry: 7 / 2 gives index 3, with three rounds on
// either side.
constexpr int kRounds = 7;

template <typename Fn>
double MedianMilliseconds(Fn&& body) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRounds / 2];
}

// The multiplier shares no factor with the prime modulus, so the values stay distinct for counts
// up to 1,000,003 and come out unsorted: 126 gives 997,794 and 127 wraps to 5,710. No duplicate
// exists that could end the uniqueItems check early.
Json::Value Integers(int count) {
  Json::Array items;
  for (int i = 0; i < count; ++i) items.emplace_back(static_cast<std::int64_t>(i) * 7919 % 1'000'003);
  return Json::Value(std::move(items));
}

// Only id makes every object distinct: code repeats every 977 items and tags never change, so
// items 0 and 1954 differ in nothing but id.
Json::Value SmallObjects(int count) {
  Json::Array items;
  for (int i = 0; i < count; ++i) {
    items.push_back(Json::Parse(R"({"id":)" + std::to_string(i) + R"(,"code":"C-)" + std::to_string(i % 977) +
                                R"(","tags":["a","b"],"active":)" + (i % 2 ? "true" : "false") + "}"));
  }
  return Json::Value(std::move(items));
}

void Report(const char* figure, const Json::Value& instance, double targetMs) {
  const auto schema = JsonSchema::Schema::FromText(R"({"uniqueItems": true})");
  JsonSchema::EvaluationOptions options;
  bool valid = false;
  const double ours = MedianMilliseconds([&] { valid = schema.Evaluate(instance, options).IsValid(); });
  std::size_t sink = 0;
  const double floor = MedianMilliseconds([&] {
    // The copy is destroyed when the lambda returns, before the clock is read again, so the floor
    // includes freeing it as well as building it.
    Json::Value copy = instance;
    sink += copy.AsArray().size();
  });
  std::printf("%-40s %8.2f ms (valid %d)  floor %7.2f ms  ratio %5.1f  target %5.0f ms: %s\n", figure, ours,
              valid, floor, ours / floor, targetMs, ours <= targetMs ? "met" : "MISSED");
  // Reading sink keeps the copies' result in use; the extra newline appears only for an empty
  // array.
  if (sink == 0) std::printf("\n");
}

std::size_t Units(const JsonSchema::EvaluationResults& unit) {
  std::size_t count = 1;
  for (const auto& detail : unit.Details()) count += Units(detail);
  return count;
}

void ReportOutputMemory(int errors, double targetBytes) {
  const auto schema = JsonSchema::Schema::FromText(R"({"items": {"type": "integer"}})");
  Json::Array items(static_cast<std::size_t>(errors), Json::Value("x"));
  const Json::Value instance(std::move(items));
  JsonSchema::EvaluationOptions options;
  options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  // Started once the schema and the instance are built, so their allocations stay out of the peak.
  Bench::HeapMeter meter;
  std::size_t units = 0;
  {
    // The results are freed at the closing brace while the meter still counts, which leaves the
    // peak as it was. Working memory of the evaluation counts towards it too.
    const auto results = schema.Evaluate(instance, options);
    units = Units(results);
  }
  const long long peakBytes = meter.Stop().Peak;
  const double perUnit = static_cast<double>(peakBytes) / static_cast<double>(units);
  std::printf("%-40s %8.0f bytes per unit (%zu units, peak %.1f MB)  target %.0f: %s\n",
              "hierarchical output, 100,000 errors", perUnit, units, peakBytes / 1e6, targetBytes,
              perUnit <= targetBytes ? "met" : "MISSED");
}

}  // namespace

int main() {
  Report("uniqueItems, 100,000 integers", Integers(100'000), 50);
  Report("uniqueItems, 20,000 small objects", SmallObjects(20'000), 100);
  ReportOutputMemory(100'000, 150);
  return 0;
}

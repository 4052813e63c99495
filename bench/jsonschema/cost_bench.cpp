// What hostile instances cost the evaluator: uniqueItems over 100,000 integers and over 20,000 small
// objects. Each figure is the median of seven rounds, beside a floor measured in the same run (a deep
// copy of the same array: one walk over every item, as any answer needs), and its target.
// Usage: bench_jsonschema_cost
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "platform/json/json.hpp"

namespace {

namespace Json = Platform::Json;
using Clock = std::chrono::steady_clock;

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

Json::Value Integers(int count) {
  Json::Array items;
  for (int i = 0; i < count; ++i) items.emplace_back(static_cast<std::int64_t>(i) * 7919 % 1'000'003);
  return Json::Value(std::move(items));
}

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
    Json::Value copy = instance;
    sink += copy.AsArray().size();
  });
  std::printf("%-40s %8.2f ms (valid %d)  floor %7.2f ms  ratio %5.1f  target %5.0f ms: %s\n", figure, ours,
              valid, floor, ours / floor, targetMs, ours <= targetMs ? "met" : "MISSED");
  if (sink == 0) std::printf("\n");
}

}  // namespace

int main() {
  Report("uniqueItems, 100,000 integers", Integers(100'000), 50);
  Report("uniqueItems, 20,000 small objects", SmallObjects(20'000), 100);
  return 0;
}

/*
 * Compares the project's JSON parser and writer with Boost.JSON on one generated text of about 1
 * MB. The benchmarks share that text through Payload, and the two writing ones parse it before
 * their timed loop. RatioReporter stores the times by function name as runs are reported and
 * prints the two ratios at the end, so the names in Finalize must match the registered functions.
 */
#include <benchmark/benchmark.h>

#include <boost/json.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace {

// About 1 MB shaped like the API's bodies: entity instances with a nested payload of strings (ASCII and
// other letters), integers, decimals, booleans, nulls and small arrays.
std::string MakePayload() {
  std::string text = "[";
  // The size is tested between entities, so the text ends with the first entity that reaches the
  // limit.
  for (int i = 0; text.size() < 1'000'000; ++i) {
    if (i != 0) text += ',';
    const std::string n = std::to_string(i);
    // Zeros pad the number to 12 digits so the id keeps its length: 123 gets nine zeros. The min
    // keeps the unsigned subtraction from wrapping for longer numbers. The other varying fields
    // also come from i, so each run builds the same text: 105 gives the amount 735.5.
    text +=
        R"({"id":"0f8fad5b-d9cb-469f-a165-)" + std::string(12 - std::min<std::size_t>(12, n.size()), '0') +
        n + R"(","slug":"customer-)" + n + R"(","version":)" + n +
        R"(,"isActive":true,"updatedAt":null,"createdAt":"2024-05-17T10:21:33.1234567Z","payload":{"name":"Müller & Söhne <GmbH> )" +
        n + R"(","city":"Zürich","amount":)" + std::to_string(i * 7 % 100000) + "." +
        std::to_string(i % 100) + R"(,"ratio":0.)" + std::to_string(i % 997) +
        R"(e-3,"tags":["gold","früh","\"quoted\""],"score":)" + std::to_string(i % 1000) +
        R"(,"note":"line one\nline two\ttabbed","nested":{"level":2,"ok":false}}})";
  }
  return text + "]";
}

const std::string& Payload() {
  static const std::string payload = MakePayload();
  return payload;
}

void BoostParse(benchmark::State& state) {
  // The parsed value is a temporary, so destroying it is part of the measured time, as it is in
  // OurParse.
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::parse(Payload()));
  // The bytes of all iterations together let the library print a throughput next to the time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Payload().size()));
}
BENCHMARK(BoostParse)->Unit(benchmark::kMicrosecond);

void OurParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::Parse(Payload()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Payload().size()));
}
BENCHMARK(OurParse)->Unit(benchmark::kMicrosecond);

void BoostSerialize(benchmark::State& state) {
  const boost::json::value value = boost::json::parse(Payload());
  for (auto _ : state) benchmark::DoNotOptimize(boost::json::serialize(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Payload().size()));
}
BENCHMARK(BoostSerialize)->Unit(benchmark::kMicrosecond);

void OurWrite(benchmark::State& state) {
  // Each library writes the tree its own parser built.
  const Platform::Json::Value value = Platform::Json::Parse(Payload());
  for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::Write(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Payload().size()));
}
BENCHMARK(OurWrite)->Unit(benchmark::kMicrosecond);

// Console output as usual, then each of our figures as a ratio against Boost.JSON in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the median stands for the benchmark.
    for (const auto& run : runs) {
      // With repetitions the single runs are passed over and only the median aggregate is stored.
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((single || median) && !run.error_occurred) {
        // The reported time is in the unit of the benchmark, so the multiplier turns it back into
        // seconds: 2500 microseconds become 0.0025.
        seconds_[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\npayload %zu bytes; speed relative to Boost.JSON (floor 0.80):\n", Payload().size());
    PrintRatio("parse", "OurParse", "BoostParse");
    PrintRatio("write", "OurWrite", "BoostSerialize");
  }

 private:
  void PrintRatio(const char* figure, const std::string& ours, const std::string& boost) {
    // A benchmark filter can leave out one of the pair; without both times there is no ratio to
    // print.
    if (!seconds_.contains(ours) || !seconds_.contains(boost)) return;
    // These are times, so Boost goes on top to give a relative speed: 3 ms against our 4 ms is
    // 0.75, below the floor.
    const double ratio = seconds_[boost] / seconds_[ours];
    std::printf("%-6s %6.2fx  %s\n", figure, ratio, ratio >= 0.8 ? "meets floor" : "BELOW FLOOR");
  }

  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows, so what remains is a mistyped or foreign argument.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

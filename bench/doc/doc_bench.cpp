// The "/doc" document beyond the definitions read: building the model and writing it, for 0 to 1,000
// entity definitions. Floor: Platform::Json writing the same document from a ready tree. The closing
// table gives, per count, the time, the size, the cost per definition beyond the empty document, and
// the ratio to the floor; the cost per definition staying flat across counts is the linear growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/apis/doc_api.hpp"
#include "platform/config/configuration.hpp"
#include "platform/json/json.hpp"

namespace {

using Brastoke::Api::Apis::DocApi;
using Brastoke::Api::Apis::DocumentationSettings;
using Brastoke::Domains::Entities::EntityDefinition;
using Definitions = Brastoke::Domains::Repositories::StoredEntityDefinitions;

// The 0 has to stay: the empty document is the base from which Finalize works out the cost per
// definition, and without it no table is printed.
constexpr int kCounts[] = {0, 10, 100, 1000};

// Names and slugs differ by index, while each definition has the same three filters, so the
// document's size depends on the count alone.
Definitions MakeDefinitions(int count) {
  Definitions definitions;
  for (int index = 0; index < count; ++index) {
    auto definition = std::make_shared<EntityDefinition>();
    definition->Name = "Entity" + std::to_string(index);
    definition->Slug = "entity-" + std::to_string(index);
    for (const auto* filter : {"email", "country", "createdOn"})
      definition->Filters.push_back({filter, "$.x"});
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

// An empty configuration leaves every setting at its default. The object is built once, so its
// cost does not recur in the timed loop.
const DocumentationSettings& Settings() {
  static const DocumentationSettings settings =
      DocumentationSettings::FromConfiguration(*Platform::Config::ConfigurationBuilder().Build());
  return settings;
}

struct Figures {
  double nanoseconds = 0;
  double bytes = 0;
};
// Keyed by benchmark function, then by definition count. ReportRuns fills it and Finalize reads
// it; the ordered inner map makes the table's rows ascend by count.
std::map<std::string, std::map<int, Figures>> figures;

// The definitions are made before the loop, so the time covers building the model and serialising
// it, but not preparing the input.
void BuildAndWrite(benchmark::State& state) {
  const auto definitions = MakeDefinitions(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = DocApi::BuildDocument(definitions, Settings()).SerializeAsV31();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FloorWriteReadyTree(benchmark::State& state) {
  // The tree comes from the very text the other benchmark produces, so both sides write the same
  // content. The raised depth limit applies to the parse here and to the write below alike.
  const auto tree = Platform::Json::Parse(
      DocApi::BuildDocument(MakeDefinitions(static_cast<int>(state.range(0))), Settings()).SerializeAsV31(),
      {.maxDepth = 1000});
  Platform::Json::WriteOptions options{.maxDepth = 1000};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = Platform::Json::Write(tree, options);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Each count is registered as the sole argument, which is why ReportRuns can read it back from the
// run's name with a plain stoi.
void Counts(benchmark::internal::Benchmark* benchmark) {
  for (const int count : kCounts) benchmark->Arg(count);
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BuildAndWrite)->Apply(Counts);
BENCHMARK(FloorWriteReadyTree)->Apply(Counts);

class FiguresReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions the median stands for a benchmark; a single run stands for itself.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Failed runs are dropped, and so are the aggregates other than the median, such as mean and
      // standard deviation.
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      // The adjusted time is per iteration in the run's own unit. The multipliers are units per
      // second, so 2.5 ms becomes 2.5 * 1e9 / 1e3 = 2,500,000 ns.
      const double nanoseconds = run.GetAdjustedRealTime() *
                                 benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
      const int count = std::stoi(run.run_name.args);
      auto [entry, added] = figures[run.run_name.function_name].try_emplace(count);
      // The first run is stored, a faster one replaces it, and the median replaces either.
      // Repetitions of 12, 10 and 11 ms leave 12, then 10, and finally 11 when the aggregates
      // arrive.
      if (added || median || nanoseconds < entry->second.nanoseconds) {
        entry->second = {nanoseconds, run.counters.at("bytes")};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& ours = figures["BuildAndWrite"];
    const auto& floor = figures["FloorWriteReadyTree"];
    // A command-line filter can leave out the empty document, and then there is no base to
    // subtract.
    if (!ours.contains(0)) return;
    std::printf("\n%12s %10s %10s %16s %16s %12s\n", "definitions", "ms", "MB", "us/definition",
                "bytes/definition", "ours/floor");
    for (const auto& [count, figure] : ours) {
      // With 0.1 ms for the empty document and 2.1 ms for 100 definitions, the 2,000,000 ns
      // between them make 20 us each. Count 0 is handled apart to avoid dividing by zero.
      const double perDefinition =
          count == 0 ? 0 : (figure.nanoseconds - ours.at(0).nanoseconds) / count / 1e3;
      const double bytesPerDefinition = count == 0 ? 0 : (figure.bytes - ours.at(0).bytes) / count;
      // The floor may have been filtered out for this count; the ratio is then printed as 0.00.
      const auto floorFigure = floor.find(count);
      std::printf("%12d %10.2f %10.2f %16.1f %16.0f %12.2f\n", count, figure.nanoseconds / 1e6,
                  figure.bytes / 1e6, perDefinition, bytesPerDefinition,
                  floorFigure == floor.end() ? 0.0 : figure.nanoseconds / floorFigure->second.nanoseconds);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize removes the library's own flags from argv, so whatever remains for the next check
  // is an unknown argument.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FiguresReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

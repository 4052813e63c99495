/*
 * Collects one time per benchmark while the library reports its runs, then compares those times
 * with the targets after the usual console output. RunWithTargets drives it: ReportRuns fills the
 * map of times, and Finalize reads it, so the table needs every run reported first.
 */
#include "target_reporter.hpp"

#include <cstdio>

// With repetitions the median stands for a benchmark; a single run stands for itself.
void TargetReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const auto& run : runs) {
    if (run.error_occurred) continue;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type != Run::RT_Iteration && !median) continue;
    // The adjusted time is in the run's own unit: 1.5 in microseconds becomes 1.5 * 1e9 / 1e6 =
    // 1500 ns.
    const double nanoseconds = run.GetAdjustedRealTime() *
                               benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                               benchmark::GetTimeUnitMultiplier(run.time_unit);
    auto [entry, added] = nanoseconds_.try_emplace(run.run_name.function_name, nanoseconds);
    // Single runs keep the lowest time and a median replaces whatever is there: 12, 10 and 11
    // leave 10, then their median sets 11.
    if (!added && (median || nanoseconds < entry->second)) entry->second = nanoseconds;
  }
  ConsoleReporter::ReportRuns(runs);
}

void TargetReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-28s %12s %12s %14s %12s %14s\n", "figure", "ns/op", "target ns", "target/actual",
              "floor ns", "actual/floor");
  for (const auto& target : targets_) {
    const auto measured = nanoseconds_.find(target.benchmark);
    if (measured == nanoseconds_.end()) continue;
    const auto floor = nanoseconds_.find(target.floor);
    const double floorNanoseconds = floor == nanoseconds_.end() ? 0.0 : floor->second;
    // With a multiple of 3 and a floor of 20 ns the target is 60 ns; a measured 50 ns then prints
    // a target/actual of 1.20.
    const double targetNanoseconds =
        target.targetNanoseconds > 0 ? target.targetNanoseconds : target.floorMultiple * floorNanoseconds;
    std::printf("%-28s %12.1f %12.1f %14.2f %12.1f %14.2f  %s\n", target.benchmark.c_str(), measured->second,
                targetNanoseconds, targetNanoseconds / measured->second, floorNanoseconds,
                floorNanoseconds > 0 ? measured->second / floorNanoseconds : 0.0,
                measured->second <= targetNanoseconds ? "meets target" : "MISSES TARGET");
  }
}

int RunWithTargets(int argc, char** argv, std::vector<TargetReporter::Target> targets) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so what remains here is
  // unrecognised.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter(std::move(targets));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

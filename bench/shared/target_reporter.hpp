#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

/// Console output as usual, then one line per benchmark that has a target: its time against the
/// target (ratio above 1 means the target is met) and against the floor measured in the same run. A
/// target is a time, or (with `targetNanoseconds` 0) a multiple of the floor's time.
class TargetReporter : public benchmark::ConsoleReporter {
 public:
  struct Target {
    std::string benchmark;
    std::string floor;
    double targetNanoseconds;
    double floorMultiple = 0;
  };

  explicit TargetReporter(std::vector<Target> targets) : targets_(std::move(targets)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<Target> targets_;
  std::map<std::string, double> nanoseconds_;
};

/// Runs the registered benchmarks through a TargetReporter.
int RunWithTargets(int argc, char** argv, std::vector<TargetReporter::Target> targets);

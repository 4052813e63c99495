#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/uuid/uuid.hpp"
#include "target_reporter.hpp"

namespace {

using Platform::Uuid;

void FloorSystemClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::system_clock::now());
}
BENCHMARK(FloorSystemClock);

void FloorCopy36Bytes(benchmark::State& state) {
  char source[36] = "0f8fad5b-d9cb-469f-a165-70867728950";
  char target[36];
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    std::memcpy(target, source, sizeof target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(FloorCopy36Bytes);

void UuidNewVersion7(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Uuid::NewVersion7());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UuidNewVersion7);

void UuidParseExact(benchmark::State& state) {
  const std::string text = "0F8FAD5B-d9cb-469f-a165-70867728950e";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(Uuid::ParseExact(text));
  }
}
BENCHMARK(UuidParseExact);

void UuidFormatTo(benchmark::State& state) {
  const Uuid uuid = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  char text[Uuid::kTextLength];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&uuid);
    uuid.FormatTo(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(UuidFormatTo);

void UuidToString(benchmark::State& state) {
  const Uuid uuid = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  for (auto _ : state) benchmark::DoNotOptimize(uuid.ToString());
}
BENCHMARK(UuidToString);

}  // namespace

int main(int argc, char** argv) {
  return RunWithTargets(argc, argv,
                        {{"UuidNewVersion7", "FloorSystemClock", 100.0},
                         {"UuidParseExact", "FloorCopy36Bytes", 50.0},
                         {"UuidFormatTo", "FloorCopy36Bytes", 50.0},
                         {"UuidToString", "FloorCopy36Bytes", 50.0}});
}

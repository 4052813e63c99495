// Start-to-listening time and idle resident memory of the service, beside a bare listening program
// measured the same way in the same run.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/service_process.hpp"

namespace {

// An odd number gives the median a single middle value, index 10 after sorting.
constexpr int kStarts = 21;
constexpr double kStartTargetMs = 100.0;
constexpr double kMemoryTargetMb = 20.0;

constexpr std::string_view kSettings = R"({
  "Serilog": {"MinimumLevel": {"Default": "Information", "Override": {"Microsoft": "Warning"}},
              "WriteTo": [{"Name": "Console"}]},
  "ConnectionStrings": {"MainConnection": "Host=127.0.0.1;Port=1;Database=unused", "ReplicaConnection": ""}
})";

// The start time is a median over all starts, the memory a single reading from the first one.
struct Figures {
  double startMs;
  double residentMb;
};

double ResidentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Runs the given program kStarts times with the same settings file, so the service and the bare
// listener go through identical steps.
Figures Measure(const std::string& executable) {
  Tests::ServiceFolder folder(executable);
  folder.WriteFile("appsettings.json", kSettings);
  std::vector<double> starts;
  double resident = 0;
  for (int i = 0; i < kStarts; ++i) {
    // The clock starts before the process is created, so launching it and loading its executable
    // are part of the figure.
    const auto began = std::chrono::steady_clock::now();
    Tests::ServiceProcess process(folder, {});
    // Both programs have to print this exact text once they listen; a change to it in either one
    // ends the benchmark here with exit code 1.
    if (!process.WaitForOutput("Kestrel listening on: ")) {
      std::fprintf(stderr, "%s did not listen:\n%s%s", executable.c_str(), process.StandardOutput().c_str(),
                   process.StandardError().c_str());
      std::exit(1);
    }
    starts.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    // The start time is already recorded, so the two seconds of settling before the memory reading
    // don't enter it.
    if (i == 0) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      resident = ResidentMegabytes(process.Pid());
    }
    // Each process has to be gone before the next starts; otherwise its shutdown would compete
    // with the start being timed.
    process.Signal(SIGTERM);
    process.WaitForExit();
  }
  std::sort(starts.begin(), starts.end());
  return {starts[starts.size() / 2], resident};
}

}  // namespace

int main() {
  const Figures floor = Measure("bench_host_floor");
  const Figures service = Measure("VeltraneApi");
  // The verdict rests on the absolute limit alone, and the ratio to the bare listener is printed
  // for comparison. Exactly 100 ms would be a miss.
  std::printf(
      "start to listening (median of %d): service %.1f ms, bare listener %.1f ms, ratio %.2f; target < %.0f "
      "ms: %s\n",
      kStarts, service.startMs, floor.startMs, service.startMs / floor.startMs, kStartTargetMs,
      service.startMs < kStartTargetMs ? "met" : "MISSED");
  std::printf(
      "idle resident memory: service %.1f MB, bare listener %.1f MB, ratio %.2f; target < %.0f MB: %s\n",
      service.residentMb, floor.residentMb, service.residentMb / floor.residentMb, kMemoryTargetMb,
      service.residentMb < kMemoryTargetMb ? "met" : "MISSED");
  return 0;
}

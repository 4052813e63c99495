#include "platform/metrics/process_metrics.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Platform::Metrics {
namespace {

// The fields of /proc/self/stat after the command name, which may itself hold blanks and parentheses.
// Field 3 (state) is index 0 here.
std::vector<std::string> ReadStatFields() {
  std::ifstream file("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Searching from the end finds the parenthesis that closes the name: "7 (a) b) S 1" leaves "S"
  // and "1".
  const auto close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(text.substr(close + 1));
  for (std::string field; rest >> field;) fields.push_back(std::move(field));
  return fields;
}

// Takes the field number as the proc manual counts it, from 3 upwards: field 14 is index 11. The
// file is read anew for each call.
double StatField(int fieldNumber) {
  const auto fields = ReadStatFields();
  const auto index = static_cast<std::size_t>(fieldNumber - 3);
  return index < fields.size() ? std::stod(fields[index]) : 0.0;
}

double BootTimeSeconds() {
  std::ifstream file("/proc/stat");
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with("btime ")) return std::stod(line.substr(6));
  }
  return 0.0;
}

double CountFileDescriptorsByWalking() {
  std::error_code error;
  double count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  // The directory iterator holds one descriptor of its own while counting.
  return count > 0 ? count - 1 : 0;
}

// Linux 6.2 and later give the number of open descriptors as the size of /proc/self/fd, without listing
// it; older kernels say 0 there, and the walk (slow with many connections) runs at most once a second.
double OpenFileDescriptors() {
  struct stat folder {};
  if (stat("/proc/self/fd", &folder) == 0 && folder.st_size > 0) return static_cast<double>(folder.st_size);
  static std::atomic<std::int64_t> walkedAt{std::numeric_limits<std::int64_t>::min()};
  static std::atomic<double> walked{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  auto last = walkedAt.load();
  if (now - last >= std::chrono::steady_clock::duration(std::chrono::seconds(1)).count() &&
      walkedAt.compare_exchange_strong(last, now)) {
    walked = CountFileDescriptorsByWalking();
  }
  return walked;
}

}  // namespace

void AddProcessMetrics(MetricRegistry& registry) {
  // Static, so the callbacks can use it without a capture and after this function has returned.
  static const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  static const double pageSize = static_cast<double>(sysconf(_SC_PAGESIZE));
  constexpr int kUserTime = 14, kSystemTime = 15, kThreads = 20, kStartTime = 22, kVirtual = 23, kResident = 24;

  registry.AddCounter("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.")
      .AddCallback({}, [] { return (StatField(kUserTime) + StatField(kSystemTime)) / ticksPerSecond; });
  // The resident size is given in pages and must be multiplied, while the virtual size below is
  // already in bytes.
  registry.AddGauge("process_resident_memory_bytes", "Resident memory size in bytes.")
      .AddCallback({}, [] { return StatField(kResident) * pageSize; });
  registry.AddGauge("process_virtual_memory_bytes", "Virtual memory size in bytes.")
      .AddCallback({}, [] { return StatField(kVirtual); });
  registry.AddGauge("process_threads", "Number of OS threads in the process.")
      .AddCallback({}, [] { return StatField(kThreads); });
  registry.AddGauge("process_open_fds", "Number of open file descriptors.").AddCallback({}, OpenFileDescriptors);
  // The start time is given in ticks since boot. With boot at 1000, 5000 ticks and 100 ticks per
  // second, the process started at 1050. It cannot change, so it is computed once and captured by
  // value.
  const double startTime = BootTimeSeconds() + StatField(kStartTime) / ticksPerSecond;
  registry.AddGauge("process_start_time_seconds", "Start time of the process since unix epoch in seconds.")
      .AddCallback({}, [startTime] { return startTime; });
}

}  // namespace Platform::Metrics

#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging/logger.hpp"
#include "platform/text/enum_names.hpp"

namespace Platform::Health {

/// Ordered from worst to best: a report is as healthy as its worst entry.
enum class HealthStatus { Unhealthy = 0, Degraded = 1, Healthy = 2 };

inline constexpr Text::EnumMember<HealthStatus> kHealthStatusMembers[] = {
    {"Unhealthy", HealthStatus::Unhealthy}, {"Degraded", HealthStatus::Degraded}, {"Healthy", HealthStatus::Healthy}};
constexpr std::span<const Text::EnumMember<HealthStatus>> EnumMembersOf(HealthStatus) { return kHealthStatusMembers; }

struct HealthCheckResult {
  HealthStatus Status = HealthStatus::Healthy;
  std::optional<std::string> Description;
};

/// One check: suspends while it works, never blocks; throws when what it checks is not available.
using HealthCheck = std::function<boost::asio::awaitable<HealthCheckResult>()>;

struct HealthCheckRegistration {
  std::string Name;
  HealthCheck Check;
  /// The status of a check that throws or outlasts its time-out.
  HealthStatus FailureStatus = HealthStatus::Unhealthy;
  /// Zero: none.
  std::chrono::milliseconds Timeout{0};
};

struct HealthReportEntry {
  std::string Name;
  HealthStatus Status = HealthStatus::Healthy;
  std::optional<std::string> Description;
  std::chrono::nanoseconds Duration{0};
};

struct HealthReport {
  /// In the order the checks were registered.
  std::vector<HealthReportEntry> Entries;
  HealthStatus Status = HealthStatus::Healthy;
  std::chrono::nanoseconds TotalDuration{0};
};

/// The registered checks of the process. Registration ends before serving; running them is then
/// read-only and safe from any number of requests at once.
class HealthCheckService {
 public:
  void Add(HealthCheckRegistration registration);

  /// Runs every check at once, each within its time-out; a check that fails or times out gives its
  /// failure status (logged at Error with the reason, in the logging scope of `scope`) and never fails
  /// the report.
  boost::asio::awaitable<HealthReport> CheckHealthAsync(Logging::Logger scope = {}) const;

 private:
  std::vector<HealthCheckRegistration> registrations_;
};

/// Opens a connection of its own with `connectionString` (never a pooled one) and runs `query`. The
/// connection string is read at each run, so a malformed one is a failed check. Throws
/// `ArgumentNullException` when there is no connection string, `ArgumentException` when it is empty.
HealthCheck PostgresHealthCheck(const std::optional<std::string>& connectionString, std::string query);

}  // namespace Platform::Health

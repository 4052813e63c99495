#include "platform/health/health_check_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/logger.hpp"
#include "platform/pg/connection.hpp"
#include "platform/pg/connection_string.hpp"

namespace Platform::Health {

namespace net = boost::asio;

namespace {

constexpr std::string_view kTimeoutDescription = "A timeout occurred while running check.";

constexpr std::string_view kLogCategory = "Microsoft.Extensions.Diagnostics.HealthChecks.DefaultHealthCheckService";

// The check's result, or none when it outlasted `timeout`; what the check throws passes on.
net::awaitable<std::optional<HealthCheckResult>> RunWithinAsync(const HealthCheck& check,
                                                                std::chrono::milliseconds timeout) {
  auto executor = co_await net::this_coro::executor;
  if (timeout.count() == 0) co_return co_await check();
  net::steady_timer deadline(executor, timeout);
  auto [order, failure, result, timerError] =
      co_await net::experimental::make_parallel_group(net::co_spawn(executor, check(), net::deferred),
                                                      deadline.async_wait(net::deferred))
          .async_wait(net::experimental::wait_for_one(), net::use_awaitable);
  if (order[0] == 1) co_return std::nullopt;
  if (failure) std::rethrow_exception(failure);
  co_return std::move(result);
}

void LogFailure(const Logging::Logger& logger, const HealthReportEntry& entry, const std::exception* error) {
  if (!logger.IsEnabled(Logging::LogLevel::Error)) return;
  constexpr std::string_view kMessage =
      "Health check {HealthCheckName} with status {HealthStatus} completed after {ElapsedMilliseconds}ms with message "
      "'{HealthCheckDescription}'";
  const double milliseconds = std::chrono::duration<double, std::milli>(entry.Duration).count();
  const auto status = Text::EnumText(entry.Status);
  if (error != nullptr) {
    logger.Error(*error, kMessage, entry.Name, status, milliseconds, entry.Description);
  } else {
    logger.Error(kMessage, entry.Name, status, milliseconds, entry.Description);
  }
}

net::awaitable<HealthReportEntry> RunCheckAsync(const HealthCheckRegistration& registration,
                                                const Logging::Logger& logger) {
  const auto start = std::chrono::steady_clock::now();
  HealthReportEntry entry;
  entry.Name = registration.Name;
  std::exception_ptr failure;
  try {
    if (auto result = co_await RunWithinAsync(registration.Check, registration.Timeout)) {
      entry.Status = result->Status;
      entry.Description = std::move(result->Description);
    } else {
      entry.Status = registration.FailureStatus;
      entry.Description = std::string(kTimeoutDescription);
    }
  } catch (...) {
    failure = std::current_exception();
    entry.Status = registration.FailureStatus;
  }
  entry.Duration = std::chrono::steady_clock::now() - start;
  if (entry.Status == HealthStatus::Unhealthy) {
    try {
      if (failure) std::rethrow_exception(failure);
      LogFailure(logger, entry, nullptr);
    } catch (const std::exception& error) {
      LogFailure(logger, entry, &error);
    } catch (...) {
      LogFailure(logger, entry, nullptr);
    }
  }
  co_return entry;
}

}  // namespace

void HealthCheckService::Add(HealthCheckRegistration registration) { registrations_.push_back(std::move(registration)); }

net::awaitable<HealthReport> HealthCheckService::CheckHealthAsync(Logging::Logger scope) const {
  const auto logger = scope.ForContext(kLogCategory);
  const auto start = std::chrono::steady_clock::now();
  auto executor = co_await net::this_coro::executor;
  using Operation = decltype(net::co_spawn(executor, RunCheckAsync(registrations_.front(), logger), net::deferred));
  std::vector<Operation> operations;
  operations.reserve(registrations_.size());
  for (const auto& registration : registrations_) {
    operations.push_back(net::co_spawn(executor, RunCheckAsync(registration, logger), net::deferred));
  }
  HealthReport report;
  if (!operations.empty()) {
    auto [order, failures, entries] = co_await net::experimental::make_parallel_group(std::move(operations))
                                          .async_wait(net::experimental::wait_for_all(), net::use_awaitable);
    report.Entries = std::move(entries);
  }
  for (const auto& entry : report.Entries) report.Status = std::min(report.Status, entry.Status);
  report.TotalDuration = std::chrono::steady_clock::now() - start;
  co_return report;
}

HealthCheck PostgresHealthCheck(const std::optional<std::string>& connectionString, std::string query) {
  if (!connectionString) throw ArgumentNullException("Value cannot be null. (Parameter 'connectionString')");
  if (connectionString->empty()) {
    throw ArgumentException("The value cannot be an empty string. (Parameter 'connectionString')");
  }
  return [text = *connectionString, query = std::move(query)]() -> net::awaitable<HealthCheckResult> {
    const auto settings = Pg::ConnectionString::Parse(text);
    auto connection = co_await Pg::Connection::OpenAsync(co_await net::this_coro::executor, settings);
    const Pg::Statement statement{query.c_str(), {}, {}};
    co_await connection->ExecuteAsync(std::span(&statement, 1));
    co_return HealthCheckResult{HealthStatus::Healthy, std::nullopt};
  };
}

}  // namespace Platform::Health

#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Tests {

/// A folder of its own holding the service executable (hard-linked, or copied, from the build's bin
/// folder; `executable` names another program there) and the settings files a test writes beside it, so
/// that the service reads exactly those. Removed on destruction.
class ServiceFolder {
 public:
  explicit ServiceFolder(std::string executable = "VeltraneApi");
  ~ServiceFolder();
  ServiceFolder(const ServiceFolder&) = delete;
  ServiceFolder& operator=(const ServiceFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Executable() const { return path_ / executable_; }
  void WriteFile(const std::string& name, std::string_view text) const;

 private:
  std::string executable_;
  std::filesystem::path path_;
};

/// The service started from a folder with arguments and extra environment variables (the variables
/// ASPNETCORE_* and DOTNET_* of the test process are not passed on; ASPNETCORE_URLS is
/// http://127.0.0.1:0 unless given). Standard output and standard error are collected. Killed on
/// destruction if still running.
class ServiceProcess {
 public:
  ServiceProcess(const ServiceFolder& folder, std::vector<std::string> arguments,
                 std::vector<std::pair<std::string, std::string>> environment = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  /// Waits until standard output holds `text`; false when the time is up or the process ended first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(15));
  /// The process id, for readings from /proc.
  pid_t Pid() const { return pid_; }
  /// The exit code (128 + n for a death by signal n), or none when still running after `limit`.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(15));
  void Signal(int signal) const;
  std::string StandardOutput() const;
  std::string StandardError() const;
  /// The port of the first "Kestrel listening on: " line; waits for it. Throws when there is none.
  unsigned short Port();

 private:
  void Collect(int descriptor, std::string& into);

  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  mutable std::mutex mutex_;
  std::condition_variable outputChanged_;
  bool outputClosed_ = false;
  std::string standardOutput_;
  std::string standardError_;
  std::vector<std::jthread> readers_;
};

/// Sends the raw bytes of `request` on a new connection to 127.0.0.1:`port` and returns everything the
/// server answers until it closes the connection (the request should ask it to).
std::string HttpExchange(unsigned short port, std::string_view request);

/// Sends one request on a new connection to 127.0.0.1:`port` and returns the whole raw response (the
/// request asks the server to close the connection).
std::string HttpRequest(unsigned short port, std::string_view method, std::string_view target,
                        std::string_view body = {});

}  // namespace Tests

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/config/configuration.hpp"

namespace VeltraneApi {

class Program {
 public:
  /// Set once by `TestCommandLineArgs`, before anything reads them.
  static inline bool MigrationMode = false;
  static inline bool VerboseMode = false;

  /// The process: command line, banner, settings, logger, then the web host until it stops. Returns the
  /// exit code, 0 on every path it handles; settings that cannot be loaded throw.
  static int Main(const std::vector<std::string>& args);

  /// Checks the command line and sets the two flags. Ends the process with exit code 0 after the help
  /// ("-h", "--help", "-?") or after reporting unrecognised arguments on standard error.
  static void TestCommandLineArgs(const std::vector<std::string>& args);

  /// Environment variables ("__" for ":"), then appsettings.json beside the executable (required), then
  /// appsettings.{ASPNETCORE_ENVIRONMENT}.json (optional); both files are followed on disk.
  static std::shared_ptr<Platform::Config::Configuration> GetConfiguration();

  /// Builds the web host and serves until the stop signal (SIGINT, SIGTERM). Throws when it cannot start.
  static void CreateHost(const std::vector<std::string>& args,
                         const Platform::Config::Configuration& configuration);
};

}  // namespace VeltraneApi

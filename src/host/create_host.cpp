#include <fmt/format.h>

#include <filesystem>

#include "host/apis/doc_api.hpp"
#include "host/apis/entity_definition_api.hpp"
#include "host/apis/entity_instance_api.hpp"
#include "host/apis/health_api.hpp"
#include "host/apis/schema_api.hpp"
#include "host/app_services.hpp"
#include "host/extensions/authentication_pluggin_extensions.hpp"
#include "host/middlewares/correlation_id_middleware.hpp"
#include "host/middlewares/kestrel_timeout_logging_middleware.hpp"
#include "host/middlewares/logging_middleware.hpp"
#include "host/middlewares/request_logging_middleware.hpp"
#include "host/program.hpp"
#include "platform/binding/log_or_throw_exception_helper.hpp"
#include "platform/cli/console.hpp"
#include "platform/health/health_check_service.hpp"
#include "platform/http/metrics_endpoint.hpp"
#include "platform/http/pipeline.hpp"
#include "platform/http/server.hpp"
#include "platform/logging/logger.hpp"
#include "platform/metrics/metric_registry.hpp"
#include "platform/metrics/process_metrics.hpp"
#include "platform/pg/pool_meter.hpp"

namespace VeltraneApi {
namespace {

namespace Config = Platform::Config;
namespace Http = Platform::Http;

constexpr std::string_view kDefaultUrls = "http://localhost:5000";

// The host's own settings (environment name, content root, urls): its prefixed environment variables and
// the command line, as the web host reads them before anything else.
std::shared_ptr<Config::Configuration> HostSettings(const std::vector<std::string>& args) {
  return Config::ConfigurationBuilder()
      .AddEnvironmentVariables("DOTNET_")
      .AddEnvironmentVariables("ASPNETCORE_")
      .AddCommandLine(args)
      .Build();
}

// The web host's configuration: its settings files in the content root, its prefixed environment
// variables and the command line, then the program's configuration, which wins over all of them.
std::shared_ptr<Config::Configuration> WebHostConfiguration(const std::vector<std::string>& args,
                                                            const Config::Configuration& configuration,
                                                            const Config::Configuration& hostSettings,
                                                            const std::string& environment) {
  const std::filesystem::path contentRoot = hostSettings.Get("contentRoot").value_or(".");
  return Config::ConfigurationBuilder()
      .AddJsonFile(contentRoot / "appsettings.json", true, false)
      .AddJsonFile(contentRoot / ("appsettings." + environment + ".json"), true, false)
      .AddEnvironmentVariables("DOTNET_")
      .AddEnvironmentVariables("ASPNETCORE_")
      .AddCommandLine(args)
      .AddConfiguration(configuration)
      .Build();
}

void AnnounceAddresses(const std::vector<std::string>& addresses) {
  if (addresses.empty()) {
    Platform::Cli::Console::WriteLine("No listening addresses found.");
    return;
  }
  for (const auto& address : addresses) Platform::Cli::Console::WriteLine("Kestrel listening on: " + address);
}

void LogUnhandledError(const Http::Request* request, std::exception_ptr error) {
  static const Platform::Logging::Logger logger("Microsoft.AspNetCore.Server.Kestrel");
  if (!logger.IsEnabled(Platform::Logging::LogLevel::Error)) return;
  const std::string connection = request != nullptr ? std::string(request->ConnectionId()) : std::string();
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    logger.Error(exception,
                 "Connection id \"{ConnectionId}\": An unhandled exception was thrown by the application.",
                 connection);
  } catch (...) {
    logger.Error("Connection id \"{ConnectionId}\": An unhandled exception was thrown by the application.",
                 connection);
  }
}

// "PostgresqlMain" always (an absent or empty main connection string ends the start-up here), and
// "PostgresqlReplica" when the web host's configuration names a replica.
void AddHealthChecks(Platform::Health::HealthCheckService& checks, const Config::Configuration& configuration,
                     const Config::Configuration& hostConfiguration) {
  using namespace Platform::Health;
  constexpr std::string_view kTestQuery = "SELECT 1;";
  constexpr auto kTimeout = std::chrono::seconds(5);
  checks.Add({"PostgresqlMain",
              PostgresHealthCheck(configuration.Get("ConnectionStrings:MainConnection"), std::string(kTestQuery)),
              HealthStatus::Unhealthy, kTimeout});
  const auto replica = hostConfiguration.Get("ConnectionStrings:ReplicaConnection");
  if (!replica || replica->empty()) return;
  checks.Add({"PostgresqlReplica",
              PostgresHealthCheck(configuration.Get("ConnectionStrings:ReplicaConnection"), std::string(kTestQuery)),
              HealthStatus::Unhealthy, kTimeout});
}

// Outermost first: time-out logging, correlation id, logging scope, request logging.
void UseRequestMiddlewares(Http::PipelineBuilder& pipeline) {
  using namespace Brastoke::Api::Middlewares;
  pipeline.UseMiddleware<KestrelTimeoutLoggingMiddleware>()
      .UseMiddleware<CorrelationIdMiddleware>()
      .UseMiddleware<LoggingMiddleware>()
      .UseMiddleware<RequestLoggingMiddleware>();
}

}  // namespace

void Program::CreateHost(const std::vector<std::string>& args, const Config::Configuration& configuration) {
  const auto hostSettings = HostSettings(args);
  const std::string environment = hostSettings->Get("environment").value_or("Production");
  const bool development = Config::KeysEqual(environment, "Development");
  const auto hostConfiguration = WebHostConfiguration(args, configuration, *hostSettings, environment);

  Platform::Metrics::MetricRegistry metrics;
  Platform::Metrics::AddProcessMetrics(metrics);
  Platform::Pg::PoolMeter poolMeter(metrics);

  // Built first and destroyed last: everything after it, the server included, runs on its executor.
  AppServices services(configuration, poolMeter);
  // In the development environment binding failures are raised, for the development error page.
  const Platform::Binding::LogOrThrowExceptionHelper bindingReporter(
      Platform::Logging::Logger(Platform::Binding::LogOrThrowExceptionHelper::kCategory), development);
  const Brastoke::Api::Apis::ApiContext api{services, bindingReporter};
  Http::AuthenticationServices authentication;
  const bool authenticationEnabled =
      Brastoke::Api::Extensions::AuthenticationPlugginExtensions::RegisterAuthenticationPluggin(authentication,
                                                                                                configuration);
  Platform::Health::HealthCheckService healthChecks;
  AddHealthChecks(healthChecks, configuration, *hostConfiguration);

  Http::Router router;
  Http::MapMetrics(router, metrics);
  Brastoke::Api::Apis::DocApi::DocApiV1(router, services, configuration);
  Brastoke::Api::Apis::SchemaApi::MapSchemaApiV1(router, api, authenticationEnabled);
  Brastoke::Api::Apis::EntityDefinitionApi::MapEntityDefinitionApiV1(router, api, authenticationEnabled);
  Brastoke::Api::Apis::EntityInstanceApi::MapMasterDataApiV1(router, api, authenticationEnabled);

  Http::PipelineBuilder pipeline;
  UseRequestMiddlewares(pipeline);
  Brastoke::Api::Apis::HealthApi::HealthApiV1(pipeline, healthChecks,
                                              Brastoke::Api::Apis::Company::FromConfiguration(configuration));
  pipeline.UseRouting(router);
  Brastoke::Api::Extensions::AuthenticationPlugginExtensions::UseAuthorization(pipeline, authentication,
                                                                              authenticationEnabled);

  Http::ServerOptions options;
  options.urls = hostConfiguration->Get("urls").value_or(std::string(kDefaultUrls));
  options.developmentErrors = development;
  options.metrics = &metrics;
  options.onStarted = AnnounceAddresses;
  options.onError = LogUnhandledError;
  Http::Server server(services.IoContexts(), std::move(options), pipeline.Build());
  server.Run();
}

}  // namespace VeltraneApi

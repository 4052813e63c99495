/*
 * Stores a schema through one request scope and reads it back through a second, against a real
 * database. Both scopes hang off one AppServices, whose connection pool reports to a metric
 * registry. The closing check reads that registry to see that the two scopes got by with a single
 * connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/app_services.hpp"
#include "infrastructure/repository_fixture.hpp"
#include "platform/metrics/metric_registry.hpp"

namespace {

using testing::HasSubstr;
using VeltraneApi::AppServices;
using VeltraneApi::RequestScope;

using AppServicesDatabase = Tests::RepositoryTest;

// What one scope writes through its repository, another scope reads through its own, on the process-wide
// contexts running on the services' executor.
TEST_F(AppServicesDatabase, ScopesShareTheContextsAndTheirPool) {
  const auto configuration =
      Platform::Config::ConfigurationBuilder()
          .AddInMemory({{"ConnectionStrings:MainConnection", Database().ConnectionString()}})
          .Build();
  // The registry and the meter are declared before the services, so they are destroyed after them
  // and outlive the pools that report to them.
  Platform::Metrics::MetricRegistry metrics;
  Platform::Pg::PoolMeter poolMeter(metrics);
  AppServices services(*configuration, poolMeter);

  const auto schema = MakeSchema("urn:app-services:" + Platform::Uuid::NewVersion7().ToHexString(), "{}");
  {
    // The writer is gone before the reader exists, so the schema can only come back by way of what
    // the scopes share.
    RequestScope writer(services, {});
    Tests::RunAsync(services.IoContexts()[0], writer.SchemaRepository().CreateSchemasAsync({schema}));
  }
  RequestScope reader(services, {});
  // The read may return other schemas too, so the check looks for the id instead of comparing
  // counts.
  const auto read = Tests::RunAsync(services.IoContexts()[0], reader.SchemaRepository().GetAsync({}, true));
  EXPECT_TRUE(
      std::any_of(read.begin(), read.end(), [&](const auto& stored) { return stored->Id == schema->Id; }));

  // The series is labelled with the rendered connection settings, so the expected label is built
  // from the same call.
  const auto pool = "pool_name=\"" + services.MasterDbContext().DataSource().Settings().Render(true) + "\"";
  EXPECT_THAT(metrics.WriteText(), HasSubstr("db_client_connections_usage{" + pool + ",state=\"idle\"} 1"));
}

}  // namespace

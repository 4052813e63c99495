/*
 * Checks the lifetimes that AppServices and RequestScope promise, without a database: members of a
 * scope live once per scope, while contexts and caches live once per process. Identity is tested
 * by comparing addresses, and the creation of pools by counting series in the metrics text. The
 * settings point at a port where nothing listens, so work that really needs a connection fails,
 * which the cache test makes use of.
 */
#include "host/app_services.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/metrics/metric_registry.hpp"
#include "support/run_async.hpp"

namespace {

using VeltraneApi::AppServices;
using VeltraneApi::RequestScope;

// The brace belongs to the search text: it matches the labelled sample lines and not the
// descriptive lines that carry the bare metric name.
constexpr std::string_view kPoolMaximum = "db_client_connections_max{";

// Puts the connection string in memory under the key that AppServices reads, with no settings file
// involved.
std::shared_ptr<Platform::Config::Configuration> Settings(std::string mainConnection) {
  return Platform::Config::ConfigurationBuilder()
      .AddInMemory({{"ConnectionStrings:MainConnection", std::move(mainConnection)}})
      .Build();
}

// The search resumes one character after each match, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Nothing here connects: a scope's members and the contexts are made without touching the database.
class AppServicesTest : public testing::Test {
 protected:
  // The order of these members matters: the services are built from the configuration and the
  // meter, and the meter from the registry. The pool size of 7 reappears in the expected total of
  // 14 below.
  std::shared_ptr<Platform::Config::Configuration> configuration_ =
      Settings("Host=127.0.0.1;Port=1;Database=none;Username=nobody;Maximum Pool Size=7");
  Platform::Metrics::MetricRegistry metrics_;
  Platform::Pg::PoolMeter poolMeter_{metrics_};
  AppServices services_{*configuration_, poolMeter_};
};

// Both scopes stay alive for the whole test. Otherwise a member of the second could land at the
// freed address of one from the first, and the inequality would mean nothing.
TEST_F(AppServicesTest, AScopeMakesEachRepositoryOnceAndAnotherScopeMakesItsOwn) {
  using Accessor = std::function<const void*(RequestScope&)>;
  // Each accessor returns a plain address, so members of unrelated types fit in one table. A new
  // scope member is covered by adding a line.
  const std::vector<std::pair<std::string, Accessor>> accessors = {
      {"SchemaRepository", [](RequestScope& scope) -> const void* { return &scope.SchemaRepository(); }},
      {"EntityDefinitionRepository",
       [](RequestScope& scope) -> const void* { return &scope.EntityDefinitionRepository(); }},
      {"EntityInstanceRepository",
       [](RequestScope& scope) -> const void* { return &scope.EntityInstanceRepository(); }},
  };
  RequestScope first(services_, {});
  RequestScope second(services_, {});
  const std::vector<std::pair<std::string, Accessor>> more = {
      {"SchemaService", [](RequestScope& scope) -> const void* { return &scope.SchemaService(); }},
      {"EntityDefinitionService",
       [](RequestScope& scope) -> const void* { return &scope.EntityDefinitionService(); }},
      {"EntityInstanceService",
       [](RequestScope& scope) -> const void* { return &scope.EntityInstanceService(); }},
      {"CreateSchemasHandler",
       [](RequestScope& scope) -> const void* { return &scope.CreateSchemasHandler(); }},
      {"GetEntityInstancesQueryHandler",
       [](RequestScope& scope) -> const void* { return &scope.GetEntityInstancesQueryHandler(); }},
      {"CreateEntityInstancesCommandValidator",
       [](RequestScope& scope) -> const void* { return &scope.CreateEntityInstancesCommandValidator(); }},
  };
  for (const auto& [name, accessor] : more) {
    EXPECT_EQ(accessor(first), accessor(first)) << name;
    EXPECT_NE(accessor(first), accessor(second)) << name;
  }
  for (const auto& [name, accessor] : accessors) {
    EXPECT_EQ(accessor(first), accessor(first)) << name;
    EXPECT_NE(accessor(first), accessor(second)) << name;
  }
}

// Each scope first makes its instance service. After that, repeated calls for a cache must still
// give the same address.
TEST_F(AppServicesTest, TheCachesAreTheProcesssOwnWhicheverScopeAsks) {
  RequestScope first(services_, {});
  RequestScope second(services_, {});
  first.EntityInstanceService();
  second.EntityInstanceService();
  EXPECT_EQ(&services_.SchemaCache(), &services_.SchemaCache());
  EXPECT_EQ(&services_.EntityDefinitionCache(), &services_.EntityDefinitionCache());
}

// Nothing listens on the port of the settings: each load fails to connect, inside its own scope.
TEST_F(AppServicesTest, AFailedCacheLoadReachesTheCallerAndTheNextLookupLoadsAgain) {
  // The second round is the point of the test: a failed load must not be remembered as an empty
  // result, so the same lookup has to throw again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(
        Tests::RunAsync(services_.IoContexts()[0], services_.EntityDefinitionCache().GetBySlugsAsync({"items"})),
        std::exception)
        << attempt;
    EXPECT_THROW(
        Tests::RunAsync(services_.IoContexts()[0], services_.SchemaCache().GetByIdsAsync({Platform::Uuid()})),
        std::exception)
        << attempt;
  }
}

// Covers lazy creation under contention, then the separate replica context, and last how two pools
// with equal settings add up in the metrics.
TEST_F(AppServicesTest, EachDatabaseContextIsMadeOnceForTheProcessAlsoWhenFirstAskedForByManyThreads) {
  EXPECT_EQ(Occurrences(metrics_.WriteText(), kPoolMaximum), 0u) << "no pool before first use";
  // Each of the eight threads writes its own slot, so the vector needs no lock.
  std::vector<const void*> seen(8);
  {
    // The threads join when this block ends, which is what makes reading the slots afterwards
    // sound.
    std::vector<std::jthread> threads;
    for (auto& slot : seen) threads.emplace_back([&] { slot = &services_.MasterDbContext(); });
  }
  EXPECT_EQ(std::set<const void*>(seen.begin(), seen.end()).size(), 1u);
  EXPECT_EQ(Occurrences(metrics_.WriteText(), kPoolMaximum), 1u);

  // Using a repository must not replace the context: its address is still the one the threads saw.
  RequestScope scope(services_, {});
  scope.SchemaRepository();
  EXPECT_EQ(seen.front(), &services_.MasterDbContext());
  EXPECT_NE(static_cast<const void*>(&services_.ReplicaDbContext()), seen.front());
  EXPECT_EQ(&services_.ReplicaDbContext(), &services_.ReplicaDbContext());
  // The replica falls back to the main connection string: two pools, one series.
  const auto text = metrics_.WriteText();
  EXPECT_EQ(Occurrences(text, kPoolMaximum), 1u);
  // Both pools allow 7 connections and share one label set, so their limits add up to 14. The
  // brace and the line break pin the whole value, so 140 would not match.
  EXPECT_THAT(text, testing::HasSubstr("} 14\n"));
}

// "Colour" is not a known setting. The constructor stands outside the EXPECT_THROW, so an
// exception at start would fail the test.
TEST(AppServices, ABadConnectionStringFailsTheFirstUseAndEveryLaterOneButNotTheStart) {
  const auto configuration = Settings("Host=127.0.0.1;Colour=blue");
  Platform::Metrics::MetricRegistry metrics;
  Platform::Pg::PoolMeter poolMeter(metrics);
  AppServices services(*configuration, poolMeter);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Each attempt takes a new scope, so the second exception can't come from state left in the
    // first scope.
    RequestScope scope(services, {});
    EXPECT_THROW(scope.SchemaRepository(), Platform::ArgumentException) << attempt;
  }
  // The failed attempts must not leave a pool behind in the metrics.
  EXPECT_EQ(Occurrences(metrics.WriteText(), kPoolMaximum), 0u);
}

}  // namespace

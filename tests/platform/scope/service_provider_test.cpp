/*
 * Checks a service container that makes singletons once per provider and scoped instances once per
 * scope. Registrations are gathered in a ServiceCollection, BuildServiceProvider turns them into a
 * provider, and the provider creates the scopes. Service asks its scope for the repository, which
 * asks the same scope for the cache, so one Get builds the whole chain. Further tests cover failed
 * lookups, factories that throw or need themselves, the order of destruction and first use from
 * many threads.
 */
#include "platform/scope/service_provider.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "platform/errors/exceptions.hpp"

namespace {

using namespace Platform::Scope;

struct ICache {
  virtual ~ICache() = default;
};
struct Cache : ICache {
  // The counter belongs to the test, so it shows how many caches were built even when several
  // threads ask for one.
  explicit Cache(std::atomic<int>& made) { ++made; }
};

struct IRepository {
  virtual ~IRepository() = default;
};
struct Repository : IRepository {
  // Holds a reference only: the container owns the cache, which as a singleton outlives the scope
  // of this repository.
  explicit Repository(ServiceScope& scope) : cache(scope.Get<ICache>()) {}
  ICache& cache;
};

struct IService {
  virtual ~IService() = default;
};
struct Service : IService {
  explicit Service(ServiceScope& scope) : repository(scope.Get<IRepository>()) {}
  IRepository& repository;
};

// Is never registered, so that looking it up has to fail.
struct IUnregistered {};

// Records the order in which instances are destroyed.
struct Tracked {
  // The log is held by reference and written in the destructor, so it must be declared before the
  // provider and scopes that own the instances.
  Tracked(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  ~Tracked() { log.push_back(name); }
  std::vector<std::string>& log;
  std::string name;
};
struct First : Tracked {
  using Tracked::Tracked;
};
struct Second : Tracked {
  using Tracked::Tracked;
};

// The factory captures the counter by reference and may run long after this function has returned,
// so callers declare the counter before the provider.
std::shared_ptr<ServiceProvider> Services(std::atomic<int>& cachesMade) {
  ServiceCollection services;
  services
      .AddSingleton<ICache>([&cachesMade](ServiceProvider&) { return std::make_shared<Cache>(cachesMade); })
      .AddScoped<IRepository, Repository>()
      .AddScoped<IService, Service>();
  return services.BuildServiceProvider();
}

TEST(ServiceScopes, ScopedInstancesLiveInTheirScopeAndSingletonsAreShared) {
  std::atomic<int> cachesMade = 0;
  const auto provider = Services(cachesMade);
  const auto first = provider->CreateScope();
  const auto second = provider->CreateScope();
  // A cast to a reference throws if the instance is not a Service, which also checks that the
  // contract leads to the registered type.
  auto& service = dynamic_cast<Service&>(first->Get<IService>());
  EXPECT_EQ(&first->Get<IService>(), &service);
  EXPECT_EQ(&service.repository, &first->Get<IRepository>());
  EXPECT_NE(&second->Get<IRepository>(), &first->Get<IRepository>());
  EXPECT_EQ(&second->Get<ICache>(), &first->Get<ICache>());
  // A singleton can be had from the provider without a scope and is the same object that the
  // scopes hand out.
  EXPECT_EQ(&provider->Get<ICache>(), &first->Get<ICache>());
  EXPECT_EQ(cachesMade.load(), 1);
}

TEST(ServiceScopes, ResolutionFailuresNameTheContract) {
  std::atomic<int> cachesMade = 0;
  const auto provider = Services(cachesMade);
  const auto scope = provider->CreateScope();
  // The third case is registered but scoped, so the provider refuses it with a message of its own:
  // there is no scope that could own the instance.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { scope->Get<IUnregistered>(); }, "No service for type '(anonymous namespace)::IUnregistered'"},
      {[&] { provider->Get<IUnregistered>(); }, "No service for type '(anonymous namespace)::IUnregistered'"},
      {[&] { provider->Get<IService>(); }, "Cannot resolve scoped service '(anonymous namespace)::IService'"},
  };
  for (const auto& [resolve, message] : cases) {
    try {
      resolve();
      // Reached only if the lookup returned; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "resolved: " << message;
    } catch (const Platform::InvalidOperationException& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

TEST(ServiceScopes, AFactoryThatNeedsItselfFailsInsteadOfHanging) {
  struct Loop {};
  ServiceCollection services;
  // Both factories ask for the very type they are making. Unless the container notices this, the
  // call would recurse without end or wait for itself.
  services.AddScoped<Loop>([](ServiceScope& scope) {
    scope.Get<Loop>();
    return std::make_shared<Loop>();
  });
  services.AddSingleton<ICache>([](ServiceProvider& provider) {
    provider.Get<ICache>();
    return std::make_shared<ICache>();
  });
  const auto provider = services.BuildServiceProvider();
  EXPECT_THROW(provider->CreateScope()->Get<Loop>(), Platform::InvalidOperationException);
  EXPECT_THROW(provider->Get<ICache>(), Platform::InvalidOperationException);
}

TEST(ServiceScopes, AFailedFactoryLeavesNothingBehindAndIsTriedAgain) {
  int attempts = 0;
  ServiceCollection services;
  services.AddSingleton<ICache>([&](ServiceProvider&) -> std::shared_ptr<ICache> {
    // Throws on the first attempt only. A count of 2 at the end shows that the failure was not
    // remembered and the factory ran again.
    if (++attempts == 1) throw Platform::InvalidOperationException("not yet");
    return std::make_shared<ICache>();
  });
  const auto provider = services.BuildServiceProvider();
  EXPECT_THROW(provider->Get<ICache>(), Platform::InvalidOperationException);
  EXPECT_NO_THROW(provider->Get<ICache>());
  EXPECT_EQ(attempts, 2);
}

TEST(ServiceScopes, InstancesAreDestroyedWithTheirScopeTheLatestFirst) {
  std::vector<std::string> destroyed;
  ServiceCollection services;
  services.AddScoped<First>([&](ServiceScope&) { return std::make_shared<First>(destroyed, "first"); });
  services.AddScoped<Second>([&](ServiceScope& scope) {
    // Fetching First inside this factory completes it before Second exists. Destruction in reverse
    // order then removes Second first, so an instance never outlives what it was built from.
    scope.Get<First>();
    return std::make_shared<Second>(destroyed, "second");
  });
  const auto provider = services.BuildServiceProvider();
  {
    const auto scope = provider->CreateScope();
    scope->Get<Second>();
    EXPECT_TRUE(destroyed.empty());
  }
  // The scope ended with the block above, while the provider is still alive, so it is the scope
  // that destroyed both.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "first"}));
}

TEST(ServiceScopes, ASingletonIsMadeOnceUnderConcurrentFirstUse) {
  std::atomic<int> cachesMade = 0;
  const auto provider = Services(cachesMade);
  constexpr int kThreads = 16;
  // Holds the threads until all sixteen have their scope, so that their first lookups overlap as
  // closely as possible.
  std::barrier start(kThreads);
  std::vector<ICache*> seen(kThreads);
  {
    // Leaving the block joins the threads, so the results are complete before they are read. Each
    // thread writes only its own slot, which needs no lock.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto scope = provider->CreateScope();
        start.arrive_and_wait();
        seen[t] = &scope->Get<ICache>();
      });
    }
  }
  EXPECT_EQ(cachesMade.load(), 1);
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](ICache* cache) { return cache == seen.front(); }));
}

TEST(ServiceScopes, LoggersOfAScopeCarryItsLoggingScope) {
  ServiceCollection services;
  const auto provider = services.BuildServiceProvider();
  const auto scope =
      provider->CreateScope(Platform::Logging::Logger().WithProperties({{"CorrelationId", "c-7"}}));
  // The category comes from this call and the properties from the logger given to CreateScope.
  const auto logger = scope->GetLogger("Brastoke.Infrastructure.SchemaRepository");
  EXPECT_EQ(logger.Category(), "Brastoke.Infrastructure.SchemaRepository");
  EXPECT_EQ(logger.ScopeProperties(),
            (Platform::Logging::PropertyList{
                {"CorrelationId", Platform::Logging::PropertyValue(std::string("c-7"))}}));
}

}  // namespace

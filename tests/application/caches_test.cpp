#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <thread>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "platform/errors/exceptions.hpp"
#include "support/run_async.hpp"

#include "application/counting_new.hpp"

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Brastoke::Application::Cache::EntityDefinitionCache;
using Brastoke::Application::Cache::SchemaCache;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::Schema;
using Brastoke::Shared::Domains::Entities::ComparationOperator;
using Brastoke::Shared::Domains::Entities::Filter;
using Brastoke::Shared::Infrastructure::Exceptions::BusinessException;
using namespace std::chrono_literals;

using Definitions = std::vector<std::shared_ptr<const EntityDefinition>>;

std::shared_ptr<const EntityDefinition> Definition(std::string slug, Platform::Uuid id = Platform::Uuid::NewVersion7()) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Id = id;
  definition->Slug = std::move(slug);
  return definition;
}

std::string FilterText(const Filter& filter) {
  std::string value;
  if (const auto* text = std::get_if<std::string>(&filter.Value)) value = *text;
  if (const auto* id = std::get_if<Platform::Uuid>(&filter.Value)) value = "uuid:" + id->ToString();
  return filter.Field + (filter.Operator == ComparationOperator::EQ ? "=" : "?") + value;
}

void ExpectNotFound(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no failure";
  } catch (const BusinessException& error) {
    EXPECT_EQ(error.Error().Code, 1000);
    ASSERT_EQ(error.Error().Details.size(), 1u);
    EXPECT_EQ(error.Error().Details[0].Message, message);
  }
}

/// A definition cache over a fixed set of stored definitions, recording every filter it is asked for.
class DefinitionCacheTest : public testing::Test {
 protected:
  EntityDefinitionCache MakeCache(std::chrono::steady_clock::duration expiration = 60s) {
    return EntityDefinitionCache(
        [this](Filter filter) -> awaitable<Definitions> {
          loads_.push_back(FilterText(filter));
          Definitions found;
          for (const auto& definition : stored_) {
            if (definition->Slug == std::get<std::string>(filter.Value)) found.push_back(definition);
          }
          co_return found;
        },
        expiration);
  }

  Definitions Get(EntityDefinitionCache& cache, std::vector<std::string> slugs) {
    return Tests::RunAsync(io_, cache.GetBySlugsAsync(std::move(slugs)));
  }

  asio::io_context io_;
  Definitions stored_{Definition("alpha"), Definition("beta")};
  std::vector<std::string> loads_;
};

TEST_F(DefinitionCacheTest, LookupsArePositionForPositionAndEachMissLoadsOnce) {
  auto cache = MakeCache();
  EXPECT_TRUE(Get(cache, {}).empty());
  EXPECT_TRUE(loads_.empty());

  auto found = Get(cache, {"beta", "alpha", "beta"});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], stored_[1]);
  EXPECT_EQ(found[1], stored_[0]);
  EXPECT_EQ(found[2], stored_[1]) << "the cached object itself, not a copy";
  EXPECT_THAT(loads_, testing::ElementsAre("slug=beta", "slug=alpha"));
  Get(cache, {"alpha"});
  EXPECT_EQ(loads_.size(), 2u);
}

TEST_F(DefinitionCacheTest, AnUnknownSlugFailsAndLeavesTheLockFree) {
  auto cache = MakeCache();
  ExpectNotFound([&] { Get(cache, {"alpha", "missing", "beta"}); }, "NotFound. EntityDefinition not found.");
  EXPECT_EQ(Get(cache, {"beta"})[0], stored_[1]);
  EXPECT_THAT(loads_, testing::ElementsAre("slug=alpha", "slug=missing", "slug=beta"))
      << "alpha stays cached from the failed call";
}

TEST_F(DefinitionCacheTest, AFailingLoaderReachesTheCallerAndTheNextLookupLoads) {
  int calls = 0;
  EntityDefinitionCache cache(
      [&](Filter) -> awaitable<Definitions> {
        if (++calls == 1) throw Platform::TimeoutException("store unreachable");
        co_return stored_;
      },
      60s);
  EXPECT_THROW(Get(cache, {"alpha"}), Platform::TimeoutException);
  EXPECT_EQ(Get(cache, {"alpha"})[0], stored_[0]);
  EXPECT_EQ(calls, 2);
}

TEST_F(DefinitionCacheTest, AnExpiredDefinitionIsLoadedAgainAndARenamedOneStillResolvesUnderItsOldSlug) {
  auto cache = MakeCache(50ms);
  Get(cache, {"alpha"});
  Get(cache, {"alpha"});
  EXPECT_EQ(loads_.size(), 1u);

  // Renamed in the store: the new slug loads the same id, whose entry the old slug still leads to.
  auto renamed = Definition("gamma", stored_[0]->Id);
  stored_ = {renamed};
  EXPECT_EQ(Get(cache, {"gamma"})[0], renamed);
  EXPECT_EQ(Get(cache, {"alpha"})[0], renamed);
  EXPECT_EQ(loads_.size(), 2u);

  std::this_thread::sleep_for(80ms);
  ExpectNotFound([&] { Get(cache, {"alpha"}); }, "NotFound. EntityDefinition not found.");
  EXPECT_EQ(Get(cache, {"gamma"})[0], renamed);
  EXPECT_THAT(loads_, testing::ElementsAre("slug=alpha", "slug=gamma", "slug=alpha", "slug=gamma"));
}

TEST_F(DefinitionCacheTest, AThousandConcurrentMissesOfOneSlugCallTheLoaderOnce) {
  std::atomic<int> calls{0};
  EntityDefinitionCache cache(
      [&](Filter) -> awaitable<Definitions> {
        calls.fetch_add(1);
        asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
        co_await timer.async_wait(asio::use_awaitable);
        co_return Definitions{stored_[0]};
      },
      60s);
  std::atomic<int> hits{0};
  for (int i = 0; i < 1000; ++i) {
    asio::co_spawn(
        io_,
        [&]() -> awaitable<void> {
          std::vector<std::string> slugs{"alpha"};
          auto found = co_await cache.GetBySlugsAsync(std::move(slugs));
          if (found[0] == stored_[0]) hits.fetch_add(1);
        },
        [](std::exception_ptr failure) {
          if (failure) std::rethrow_exception(failure);
        });
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io_.run(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(hits.load(), 1000);
}

TEST(Caches, AMissingLoaderIsRefusedByName) {
  try {
    EntityDefinitionCache cache(nullptr, 60s);
    ADD_FAILURE() << "accepted";
  } catch (const Platform::ArgumentNullException& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr("loadFromSource"));
  }
  EXPECT_THROW(SchemaCache(nullptr, 60s), Platform::ArgumentNullException);
}

TEST(Caches, SchemasAreFoundByIdAndByTheCanonicalTextOfTheirDefinitionId) {
  asio::io_context io;
  auto schema = std::make_shared<Schema>();
  schema->Id = Platform::Uuid::NewVersion7();
  schema->DefinitionId = "https://example.com/schemas/item";
  std::vector<std::string> loads;
  SchemaCache cache(
      [&](Filter filter) -> awaitable<std::vector<std::shared_ptr<const Schema>>> {
        loads.push_back(FilterText(filter));
        const bool match = std::holds_alternative<Platform::Uuid>(filter.Value)
                               ? std::get<Platform::Uuid>(filter.Value) == schema->Id
                               : std::get<std::string>(filter.Value) == schema->DefinitionId;
        co_return match ? std::vector<std::shared_ptr<const Schema>>{schema}
                        : std::vector<std::shared_ptr<const Schema>>{};
      },
      60s);
  EXPECT_EQ(Tests::RunAsync(io, cache.GetByIdsAsync({schema->Id}))[0], schema);
  EXPECT_EQ(Tests::RunAsync(io, cache.GetByDefinitionIdsAsync({"HTTPS://Example.com/schemas/item"}))[0], schema);
  EXPECT_THAT(loads, testing::ElementsAre("id=uuid:" + schema->Id.ToString())) << "the id load stored its secondary entry";
  ExpectNotFound([&] { Tests::RunAsync(io, cache.GetByDefinitionIdsAsync({"#/definitions/local"})); },
                 "NotFound. schemas not found.");
  ExpectNotFound([&] { Tests::RunAsync(io, cache.GetByIdsAsync({Platform::Uuid::NewVersion7()})); },
                 "NotFound. schemas not found.");
  EXPECT_EQ(loads.back().substr(0, 3), "id=");
}

TEST(Caches, AHitAllocatesNothing) {
  Brastoke::Application::Cache::CacheStore<EntityDefinition> store;
  auto definition = Definition("alpha");
  store.Set({definition}, [](const EntityDefinition& item) { return item.Slug; },
            std::chrono::steady_clock::now() + 60s);
  const std::string slug = "alpha";
  ASSERT_EQ(store.FindByKey(slug), definition);  // the thread's first look takes the snapshot
  std::shared_ptr<const EntityDefinition> byKey;
  std::shared_ptr<const EntityDefinition> byId;
  const auto allocations = Tests::CountAllocations([&] {
    byKey = store.FindByKey(slug);
    byId = store.FindById(definition->Id);
  });
  EXPECT_EQ(byKey, definition);
  EXPECT_EQ(byId, definition);
  EXPECT_EQ(allocations, 0u);
}

}  // namespace

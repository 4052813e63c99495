// The entity-instance service beside the repository alone: batch creates with payload validation, the
// read of instances that carry a reference beside the key reads it does, and cache hits across threads.
// Needs TEST_PG / TEST_PG_LIBPQ (scripts/pg-local env).
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "application/services/entity_definition_service.hpp"
#include "application/services/entity_instance_service.hpp"
#include "application/services/schema_service.hpp"
#include "../shared/caller_completion.hpp"
#include "infrastructure/migration/migration.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/registry.hpp"
#include "jsonschema/schema.hpp"
#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/writer.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using namespace Brastoke::Shared::Domains::Entities;
using namespace Brastoke::Application;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Entities::EntityReference;
using Brastoke::Domains::Entities::Schema;
using Brastoke::Domains::Repositories::EntityInstances;
using Clock = std::chrono::steady_clock;

// Both sides of the create figure run in this process through Store::Drive with these numbers, so
// the ratio shows what the service adds to the repository. With 16 callers and 4 lanes, four
// coroutines share each thread. The read figure instead runs one coroutine on the main thread, and
// the hit figure starts threads of its own.
constexpr int kCallers = 16;
constexpr int kThreads = 4;
constexpr int kBatch = 100;
constexpr double kSeconds = 5;
constexpr int kRounds = 3;

// The "$id" must stay equal to the "$ref" that CustomerSchema sets, since the reference is
// resolved by that name.
const char* kAddress = R"({"$id":"https://veltrane.example/schemas/address","type":"object",
  "required":["street","city","country"],"additionalProperties":false,"properties":{
  "street":{"type":"string","minLength":1},"city":{"type":"string","minLength":1},
  "postalCode":{"type":"string","pattern":"^[0-9]{5}$"},"country":{"type":"string","minLength":2,"maxLength":2}}})";

// The representative master-data schema of the evaluator benchmark, its address given by "$ref".
Platform::Json::Value CustomerSchema() {
  // The path comes from a macro set by the build. The document has to contain a top-level
  // "properties" object, because the address is placed inside it.
  std::ifstream file(REPRESENTATIVE_SCHEMA);
  std::stringstream text;
  text << file.rdbuf();
  auto document = Platform::Json::Parse(text.str());
  document.AsObject().Find("properties")->AsObject().Set(
      "address", Platform::Json::Parse(R"({"$ref":"https://veltrane.example/schemas/address"})"));
  return document;
}

// Builds a payload meant to satisfy the customer schema and, in its address, the address schema,
// so that validation runs through to the end. The code keeps the last four digits padded with
// zeros, while the name keeps the whole number: 12345 gives "ABC-2345" and "Customer 12345".
// `code` must not be negative, or the sign would land in the code.
std::string CustomerPayload(long code) {
  char number[16];
  std::snprintf(number, sizeof number, "%04ld", code % 10000);
  return R"({"id":"0b6f3c1e-8c2d-4b7a-9f10-2a3b4c5d6e7f","code":"ABC-)" + std::string(number) +
         R"(","name":"Customer )" + std::to_string(code) +
         R"(","email":"billing@example.com","status":"active","category":"retail",)"
         R"("createdAt":"2026-12-21T10:00:00Z","creditLimit":5000,"discount":2.5,"rating":4,"active":true,)"
         R"("tags":["a","b"],"address":{"street":"Main 1","city":"Utrecht","postalCode":"12345","country":"NL"},)"
         R"("contacts":[{"name":"Ann","email":"ann@example.com","role":"billing"}],"employees":12})";
}

// Wires the database, repositories, services and caches together. Members are built in declaration
// order and each takes the ones above it, so moving one can hand over an object that is not built
// yet. The constructor's body, with the migration, runs after all of them, so no initialiser may
// need the tables. The cache loaders hold `this`, so a Store has to stay where it was built.
struct Store {
  Store() {
    std::fflush(stdout);
    auto result = Brastoke::Infrastructure::Migrations::Migration(Test.ConnectionString(),
                                                                  Platform::Logging::LoggerPipeline::Silent())
                      .Start();
    if (!result.Successful) throw std::runtime_error("migration failed: " + result.ErrorMessage);
  }
  Tests::TestDatabase Test{"bench_services"};
  // Runs on the calling thread for set-up and the single-thread figures; Drive uses the lanes.
  asio::io_context io;
  // One per I/O thread, as the service runs them; the pools' connections serve on them.
  std::deque<asio::io_context> lanes = MakeLanes();
  Platform::Logging::Logger logger{"Bench"};
  Brastoke::Shared::Infrastructure::Database::MasterDbContext master{Test.ConnectionString(), logger};
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext replica{Test.ConnectionString(), logger};
  Brastoke::Infrastructure::Repositories::SchemaRepository schemas{master, replica, logger};
  Brastoke::Infrastructure::Repositories::EntityDefinitionRepository definitions{master, replica, logger};
  Brastoke::Infrastructure::Repositories::EntityInstanceRepository instances{master, replica, logger};
  Services::SchemaService schemaService{schemas, logger};
  Services::EntityDefinitionService definitionService{definitions, schemaService, logger};
  // The loader builds its service inside the coroutine, so the service lives in the coroutine
  // frame until the read is done. It uses the repository and logger declared above.
  Cache::SchemaCache schemaCache{[this](Filter filter) -> asio::awaitable<Brastoke::Domains::Repositories::StoredSchemas> {
                                   Services::SchemaService service(schemas, logger);
                                   std::optional<Get<Platform::Uuid>> request(std::in_place, std::move(filter));
                                   co_return co_await service.GetAsync(std::move(request), true);
                                 },
                                 std::chrono::seconds(60)};
  Cache::EntityDefinitionCache definitionCache{
      [this](Filter filter) -> asio::awaitable<Brastoke::Domains::Repositories::StoredEntityDefinitions> {
        // Both services live in the frame of this coroutine; the definition service takes the
        // schema service, so that one is built first.
        Services::SchemaService schemaReads(schemas, logger);
        Services::EntityDefinitionService service(definitions, schemaReads, logger);
        std::optional<Get<Platform::Uuid>> request(std::in_place, std::move(filter));
        co_return co_await service.GetAsync(std::move(request));
      },
      std::chrono::seconds(60)};
  // Stands last because it takes the instance repository and both caches.
  Services::EntityInstanceService instanceService{instances, definitionCache, schemaCache, logger};

  // Blocks the calling thread until the task is done and hands back its result, so it belongs on
  // the main thread and not inside a coroutine on a lane.
  template <typename T>
  T Run(asio::awaitable<T> task) {
    return Tests::RunAsync(io, std::move(task));
  }

  // Goes through the service rather than the repository and returns the very object that was
  // handed to it. Add a schema that others refer to before those others.
  std::shared_ptr<Schema> AddSchema(Platform::Json::Value document) {
    auto schema = std::make_shared<Schema>();
    schema->IsActive = true;
    schema->Definition = std::move(document);
    Run(schemaService.CreateSchemasAsync({schema}));
    return schema;
  }

  // Returns the definition as the cache gives it, not the object built here. That checks nothing
  // by itself but also leaves the slug loaded, so later lookups can start from a filled cache.
  // `name` serves as the slug too and has to differ between definitions.
  std::shared_ptr<const EntityDefinition> AddDefinition(const std::string& name, std::shared_ptr<const Schema> schema,
                                                        std::vector<EntityKey> keys,
                                                        std::vector<EntityReference> references = {}) {
    auto definition = std::make_shared<EntityDefinition>();
    definition->Name = definition->Slug = name;
    definition->IsActive = true;
    definition->Schema = std::move(schema);
    definition->Keys = std::move(keys);
    definition->References = std::move(references);
    Run(definitionService.CreateEntityDefinitionsAsync({definition}));
    return Run(definitionCache.GetBySlugsAsync({name})).front();
  }

  // A deque builds each io_context in place and does not move it when it grows; a vector would
  // need a movable type. The hint 1 says that one thread runs each context. The function is
  // static, so it can serve as a member's initialiser without a finished Store.
  static std::deque<asio::io_context> MakeLanes() {
    std::deque<asio::io_context> made;
    for (int t = 0; t < kThreads; ++t) made.emplace_back(1);
    return made;
  }

  /// Calls per second of `call` from kCallers coroutines spread over the lanes, each run by a thread.
  template <typename Call>
  double Drive(Call call) {
    std::atomic<long> calls{0};
    std::atomic<bool> failed{false};
    // Set before the callers are spawned, and there is no warm-up: the first calls of a run count
    // in its rate.
    const auto deadline = Clock::now() + std::chrono::duration<double>(kSeconds);
    for (int c = 0; c < kCallers; ++c) {
      // The coroutines wait in their lane until its thread starts below. `c` is copied because the
      // loop changes it, while `call` and the counters live in this frame until the join.
      asio::co_spawn(
          lanes[static_cast<std::size_t>(c % kThreads)],
          [&, c]() -> asio::awaitable<void> {
            for (long n = 0; Clock::now() < deadline; ++n) {
              co_await call(c, n);
              ++calls;
            }
          },
          Bench::CallerCompletion(failed));
    }
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (auto& lane : lanes) {
      // A context whose `run` returned for lack of work stays stopped, and the next `run` would
      // return at once. Without the restart, every Drive after the first would make no calls. It
      // is allowed here because the earlier threads are already joined.
      lane.restart();
      threads.emplace_back([&lane] { lane.run(); });
    }
    for (auto& thread : threads) thread.join();
    // Checked after the join; a failed run ends the process so that no rate is printed for it.
    if (failed) std::exit(1);
    // The time runs to the last join, so calls that finish after the deadline are covered by both
    // the count and the time.
    return calls / std::chrono::duration<double>(Clock::now() - began).count();
  }
};

// With `complete`, instances carry ids, a version and the full definition, the form handed
// straight to the repository. Without it they carry a definition that holds just a slug, the form
// the service gets. The payloads are made alike in both cases and within the timed loop, so this
// cost weighs on both sides of the ratio.
EntityInstances Batch(const std::shared_ptr<const EntityDefinition>& definition, long first, bool complete) {
  EntityInstances batch;
  for (int i = 0; i < kBatch; ++i) {
    auto instance = std::make_shared<EntityInstance>();
    if (complete) {
      instance->Id = Platform::Uuid::NewVersion7();
      instance->Version = Platform::Uuid::NewVersion7();
      instance->EntityDefinition = definition;
    } else {
      auto named = std::make_shared<EntityDefinition>();  // a request names its definition by slug
      named->Slug = definition->Slug;
      instance->EntityDefinition = std::move(named);
    }
    instance->Payload = Platform::Json::Parse(CustomerPayload(first + i));
    batch.push_back(std::move(instance));
  }
  return batch;
}

// Sorts its own copy, so the caller's order of rounds stays. Needs at least one value; nine values
// give index 4, the middle one, and an even number the upper of the two middle ones.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void CreateFigures(Store& store, const std::shared_ptr<const EntityDefinition>& customers) {
  std::vector<double> ratios;
  for (int round = 1; round <= kRounds; ++round) {
    // Each caller numbers its own range: caller 2 at n = 3 starts at 200,000,300, whose payload
    // codes run from ABC-0300 to ABC-0399. Both sides use the same numbers and write to the same
    // tables in turn, so growth of the tables touches both.
    const double service = kBatch * store.Drive([&](int caller, long n) -> asio::awaitable<void> {
      co_await store.instanceService.CreateEntityInstancesAsync(Batch(customers, caller * 100'000'000L + n * kBatch, false));
    });
    const double repository = kBatch * store.Drive([&](int caller, long n) -> asio::awaitable<void> {
      co_await store.instances.CreateEntityInstancesAsync(Batch(customers, caller * 100'000'000L + n * kBatch, true));
    });
    ratios.push_back(service / repository);
    std::printf("create, batch %d, %d callers    round %d: service %7.0f inst/s, repository %7.0f inst/s, ratio %.2f\n",
                kBatch, kCallers, round, service, repository, ratios.back());
  }
  std::printf("create through the service / repository alone: median ratio %.2f (target >= 0.75)\n", Median(ratios));

  // Where the time goes: the validation of one batch on one thread, without the store.
  auto batch = Batch(customers, 0, false);
  // Validation is called directly here, so the full definition with its schema is put in place of
  // the slug-only one first.
  for (auto& instance : batch) instance->EntityDefinition = customers;
  // One run before the clock starts keeps first-time costs out of the average.
  store.Run(store.instanceService.ValidateUpsertEntityInstancesThrowExceptionAsync(batch));
  const auto began = Clock::now();
  constexpr int kValidations = 20;
  for (int i = 0; i < kValidations; ++i) store.Run(store.instanceService.ValidateUpsertEntityInstancesThrowExceptionAsync(batch));
  // 20 runs of 100 instances: the total is divided by 2,000 to give microseconds per instance.
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - began).count() / (kValidations * kBatch);
  std::printf("validation of one instance on one thread (two schemas compiled, registry, evaluation): %.1f us\n", micros);

  // Its parts, each alone on one thread.
  const auto schemaDocument = customers->Schema->Definition;
  const auto addressDocument = Platform::Json::Parse(kAddress);
  const auto payload = Platform::Json::Parse(CustomerPayload(1));
  // Averages 2,000 calls on this thread, enough to make the cost of the two clock readings vanish.
  // Results are thrown away inside the call, so destroying them is part of the time.
  auto perCall = [](auto work) {
    constexpr int kCalls = 2000;
    const auto began = Clock::now();
    for (int i = 0; i < kCalls; ++i) work();
    return std::chrono::duration<double, std::micro>(Clock::now() - began).count() / kCalls;
  };
  const double compileCustomer = perCall([&] { static_cast<void>(JsonSchema::Schema::FromJson(schemaDocument)); });
  const double compileAddress = perCall([&] { static_cast<void>(JsonSchema::Schema::FromJson(addressDocument)); });
  JsonSchema::EvaluationOptions options;
  options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  options.requireFormatValidation = true;
  // Has to come before the evaluation: the customer schema refers to the address by its "$id", and
  // the registry is where that name is looked up.
  options.schemaRegistry.Register(JsonSchema::Schema::FromJson(addressDocument));
  // Compiled once outside the loop, so that the next figure holds evaluation alone.
  const auto compiled = JsonSchema::Schema::FromJson(schemaDocument);
  const double evaluate = perCall([&] { static_cast<void>(compiled.Evaluate(payload, options)); });
  const double copy = perCall([&] { Platform::Json::Value kept(payload); });
  std::printf("  of which: compile of the customer schema %.1f us, of the address schema %.1f us, hierarchical "
              "evaluation %.1f us, one payload copy %.1f us\n",
              compileCustomer, compileAddress, evaluate, copy);
}

// Stores 50 products and 50 lines that each refer to one product, then compares reading the lines
// through the service with 51 single key reads: one for the lines and one for each reference. A
// ratio of at most 1 means that following a reference costs no more than a plain key read.
void ReadFigures(Store& store) {
  auto productSchema = store.AddSchema(Platform::Json::Parse(R"({"$id":"urn:bench:product","type":"object","properties":{"code":{"type":"string"}}})"));
  auto products = store.AddDefinition("products", productSchema, {EntityKey{"Code", {"$.code"}, false}});
  EntityReference reference;
  // The products definition has to exist first, as the reference needs its id. The path has to
  // name the property that holds the id and version in the line payloads below.
  reference.EntityDefinitionId = products->Id;
  reference.PropertyPath = "$.product";
  auto lineSchema = store.AddSchema(Platform::Json::Parse(R"({"$id":"urn:bench:line","type":"object","properties":{"code":{"type":"string"}}})"));
  auto lines = store.AddDefinition("lines", lineSchema, {EntityKey{"Code", {"$.code"}, false}}, {reference});
  EntityInstances stored;
  for (int i = 0; i < 50; ++i) {
    auto product = std::make_shared<EntityInstance>();
    // The ids are drawn here because the lines have to name them.
    product->Id = Platform::Uuid::NewVersion7();
    product->Version = Platform::Uuid::NewVersion7();
    product->EntityDefinition = products;
    product->Payload = Platform::Json::Parse(R"({"code":"p)" + std::to_string(i) + R"(","name":"product"})");
    // Copied rather than moved: the loop over `stored` still needs each product's id and version.
    stored.push_back(product);
  }
  store.Run(store.instances.CreateEntityInstancesAsync(stored));
  EntityInstances withReferences;
  for (const auto& product : stored) {
    auto line = std::make_shared<EntityInstance>();
    line->Id = Platform::Uuid::NewVersion7();
    line->Version = Platform::Uuid::NewVersion7();
    line->EntityDefinition = lines;
    // Each line names one product by id and version, so the 50 references point to 50 different
    // instances.
    line->Payload = Platform::Json::Parse(R"({"code":"l","product":{"id":")" + product->Id.ToString() +
                                          R"(","version":")" + product->Version.ToString() + R"("}})");
    withReferences.push_back(line);
  }
  store.Run(store.instances.CreateEntityInstancesAsync(withReferences));

  // Finds one product by its code through the index column key_code_code. The request is a local
  // of the coroutine and so stays alive while the repository works on it. n wraps at 50: 0 and 50
  // both read "p0".
  auto keyRead = [&](long n) -> asio::awaitable<EntityInstances> {
    Filter filter;
    filter.Field = "code";
    filter.FieldType = FieldType{"code", "key_code_code", PropertyType::String, false};
    filter.Operator = ComparationOperator::EQ;
    filter.Value = Platform::Json::Value("p" + std::to_string(n % 50));
    const Get<Platform::Uuid> request(std::move(filter));
    co_return co_await store.instances.GetAsync(request, products, true);
  };
  // Both sides in one coroutine each, the reads one after another as the expansion does them.
  constexpr int kReads = 20;
  auto expandedReads = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < kReads; ++i) {
      auto read = co_await store.instanceService.GetAsync(std::nullopt, "lines");
      // Every line has to come back; a short result would make the read look faster than it is.
      if (read.size() != 50) throw std::runtime_error("expanded read found " + std::to_string(read.size()));
    }
  };
  auto keyReads = [&]() -> asio::awaitable<void> {
    for (int i = 0; i < kReads; ++i) {
      // k = 50 reads "p0" a second time, which stands in for the read of the lines themselves.
      for (int k = 0; k < 51; ++k) {
        auto read = co_await keyRead(k);
        if (read.size() != 1) throw std::runtime_error("key read found " + std::to_string(read.size()));
      }
    }
  };
  std::vector<double> ratios;
  // Nine rounds instead of three, since each is short: 20 reads on one side and 20 times 51 on the
  // other. Dividing by kReads gives milliseconds for one read of the 50 lines and for one group of
  // 51 key reads.
  for (int round = 1; round <= kRounds * 3; ++round) {
    auto began = Clock::now();
    store.Run(expandedReads());
    const double expanded = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / kReads;
    began = Clock::now();
    store.Run(keyReads());
    const double plain = std::chrono::duration<double, std::milli>(Clock::now() - began).count() / kReads;
    ratios.push_back(expanded / plain);
    std::printf("read of 50 instances with one reference each   round %d: %.2f ms, 51 key reads %.2f ms, ratio %.2f\n",
                round, expanded, plain, ratios.back());
  }
  std::printf("expanded read / 51 key reads: median ratio %.2f (target <= 1)\n", Median(ratios));
}

void HitFigures(Store& store, const std::shared_ptr<const EntityDefinition>& customers) {
  double single = 0;
  // 1 has to stay first: its rate becomes the divisor for the later rows.
  for (int threads : {1, 2, 4, 8, 16}) {
    std::atomic<long> hits{0};
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      // Each worker has its own io_context, so the threads meet in the shared cache and not in a
      // scheduler. The captures by reference hold because the workers are joined before this round
      // ends.
      workers.emplace_back([&] {
        asio::io_context io;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
              // Counted per thread and added to the shared counter once at the end; an atomic add
              // for every lookup would make the threads wait for each other and distort the
              // scaling.
              long local = 0;
              std::vector<std::string> slugs{customers->Slug};
              while (Clock::now() < deadline) {
                // The clock is read once per 1,000 lookups, so its cost hardly shows; a worker may
                // overrun the deadline by the rest of such a group.
                for (int i = 0; i < 1000; ++i) {
                  auto found = co_await store.definitionCache.GetBySlugsAsync(slugs);
                  // Adds the number of definitions found, which is 1 for the single slug, so a
                  // lookup that finds nothing adds nothing.
                  local += found.size();
                }
              }
              hits += local;
            },
            asio::detached);
        io.run();
      });
    }
    for (auto& worker : workers) worker.join();
    // The run lasts one second, so the total is used as the rate without a division: 3,000,000
    // hits print as 3.00 M/s.
    const double rate = hits.load();
    if (threads == 1) single = rate;
    std::printf("cache hits (GetBySlugsAsync of one slug), %2d threads: %6.2f M/s, %.1f x one thread\n", threads,
                rate / 1e6, rate / single);
  }
}

}  // namespace

int main() {
  // Line buffering shows each figure as soon as its line is complete, also when the output goes to
  // a file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Store store;
  // Stored before the customer schema, whose "$ref" names it.
  store.AddSchema(Platform::Json::Parse(kAddress));
  auto customerSchema = store.AddSchema(CustomerSchema());
  // AddDefinition has already read this slug through the cache, and the same definition serves the
  // create and the hit figures.
  auto customers = store.AddDefinition("customers", customerSchema,
                                       {EntityKey{"Code", {"$.code"}, false}});
  std::printf("batch %d, %d callers on %d threads of an io_context each, %.0f s per run, %u cores\n", kBatch, kCallers,
              kThreads, kSeconds, std::thread::hardware_concurrency());
  CreateFigures(store, customers);
  ReadFigures(store);
  HitFigures(store, customers);
  return 0;
}

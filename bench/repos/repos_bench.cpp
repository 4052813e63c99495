// Instance writes and key reads through the repositories beside the same statements run by pgbench in
// the same run, and the memory peak of a large read. Needs TEST_PG / TEST_PG_LIBPQ (scripts/pg-local env).
// BENCH_ONLY (comma-separated: create, curve, analysed, read, memory) runs only the figures it names.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "../shared/caller_completion.hpp"
#include "infrastructure/migration/migration.hpp"
#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/json/parser.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using namespace Brastoke::Shared::Domains::Entities;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Entities::Schema;
using Brastoke::Domains::Repositories::EntityInstances;
using Brastoke::Infrastructure::Repositories::EntityDefinitionRepository;
using Brastoke::Infrastructure::Repositories::EntityInstanceRepository;
using Brastoke::Shared::Infrastructure::Database::MasterDbContext;
using Brastoke::Shared::Infrastructure::Database::ReplicaDbContext;

// Load shape shared by both sides of a comparison: Drive spreads kCallers coroutines over kThreads
// lanes, and PgBench passes the same two numbers as -c and -j. With 16 and 4, `c % kThreads` puts
// four callers on each lane. Compare then turns the two rates into a ratio, so a change here has
// to reach both sides, as it does through these constants.
constexpr int kCallers = 16;
constexpr int kThreads = 4;
// Instances per create call and rows per pgbench transaction. Both rates count batches and are
// multiplied by this number to give instances.
constexpr int kBatch = 100;
// The read figure stores codes 0 to kReadRows - 1 in steps of kBatch, so keep this a multiple of
// kBatch; both sides then draw their codes from the same range.
constexpr int kReadRows = 10'000;
// Whole seconds: PgBench cuts the value to an int for -T, and Compare multiplies pgbench's rate by
// it to get the number of calls behind the CPU figure.
constexpr double kSeconds = 5;
constexpr int kRounds = 3;
constexpr double kFloorShare = 0.85;
constexpr auto kInterval = std::chrono::seconds(5);
// Read once at program start. Choose a multiple of kInterval, so that the intervals fill the run:
// 60 gives 12 of them.
const double kCurveSeconds = std::getenv("BENCH_CURVE_SECONDS") ? std::atof(std::getenv("BENCH_CURVE_SECONDS")) : 60;

const char* kDocument = R"({"type":"object","properties":{"code":{"type":"string"},
  "tags":{"type":"array","items":{"type":"string"}},"count":{"type":"integer"},"blob":{"type":"string"}}})";

struct Database {
  Tests::TestDatabase Test{"bench_repos"};
  std::string Query(const std::string& sql) const { return Tests::QueryScalar(Test.LibpqConnectionString(), sql); }
};

/// One I/O thread's contexts and repositories.
struct Lane {
  // Master and replica get the same connection string, so reads and writes reach one database.
  // Members are built in declaration order, so the contexts exist before the repositories that
  // receive them.
  explicit Lane(const std::string& connectionString)
      : master(connectionString, Platform::Logging::Logger("Bench")),
        replica(connectionString, Platform::Logging::Logger("Bench")),
        definitions(master, replica, Platform::Logging::Logger("Bench")),
        instances(master, replica, Platform::Logging::Logger("Bench")) {}
  // Declared first and so destroyed last, after the contexts and repositories of this lane.
  asio::io_context io;
  MasterDbContext master;
  ReplicaDbContext replica;
  EntityDefinitionRepository definitions;
  EntityInstanceRepository instances;
};

// Gives the caller a table pair nobody has written to: each call draws a new id, and the scripts
// derive the table name from that id. It blocks on the lane's io until both statements are done,
// and the schema has to be stored before the first call.
std::shared_ptr<EntityDefinition> NewDefinition(Lane& lane, const std::shared_ptr<Schema>& schema,
                                                std::vector<EntityKey> keys) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Id = Platform::Uuid::NewVersion7();
  // The id in the name and slug keeps the many definitions of one run apart.
  definition->Name = definition->Slug = "bench" + definition->Id.ToHexString();
  definition->IsActive = true;
  definition->Schema = schema;
  definition->Keys = std::move(keys);
  Tests::RunAsync(lane.io, lane.definitions.CreateEntityDefinitionsAsync({definition}));
  Tests::RunAsync(lane.io, lane.definitions.CreateEntityTablesAsync(*definition));
  return definition;
}

// CreateScript writes the index columns of these keys by name (key_code_code, key_tags_tags,
// key_count_count), so a key added or renamed here needs the same change there.
std::vector<EntityKey> Keys() {
  return {EntityKey{"Code", {"$.code"}, true}, EntityKey{"Tags", {"$.tags[*]"}, false},
          EntityKey{"Count", {"$.count"}, false}};
}

// Builds instances with new ids and consecutive codes: first = 200 and size = 100 give the codes
// "200" to "299" with counts 0 to 99. Drive's callers build their batches inside the timed loop,
// so this work is part of our rate and CPU.
EntityInstances Batch(const std::shared_ptr<EntityDefinition>& definition, long first, int size,
                      const std::string& blob = "") {
  EntityInstances batch;
  for (int i = 0; i < size; ++i) {
    auto instance = std::make_shared<EntityInstance>();
    instance->Id = Platform::Uuid::NewVersion7();
    instance->Version = Platform::Uuid::NewVersion7();
    instance->EntityDefinition = definition;
    const auto code = std::to_string(first + i);
    // The text is joined without escaping, so `blob` may hold only characters that stand for
    // themselves in a JSON string.
    instance->Payload = Platform::Json::Parse(R"({"code":")" + code + R"(","tags":["a","b"],"count":)" +
                                              std::to_string(i) + R"(,"blob":")" + blob + R"("})");
    batch.push_back(std::move(instance));
  }
  return batch;
}

/// CPU microseconds used so far in user space and in the kernel by this process, or by its waited-for
/// children (pgbench).
struct Cpu {
  double User = 0;
  double Kernel = 0;
};

// `who` is RUSAGE_SELF for all threads of this process or RUSAGE_CHILDREN for children already
// waited for. Seconds and microseconds are joined into one number: 2 s and 500,000 us give
// 2,500,000.
Cpu CpuMicroseconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto micros = [](const timeval& time) { return time.tv_sec * 1e6 + static_cast<double>(time.tv_usec); };
  return {micros(usage.ru_utime), micros(usage.ru_stime)};
}

// The counters only grow, so the cost of a run is the difference of two readings. `calls` is a
// double, and zero calls give an infinity or NaN instead of a trap.
Cpu PerCall(const Cpu& before, const Cpu& after, double calls) {
  return {(after.User - before.User) / calls, (after.Kernel - before.Kernel) / calls};
}

/// pgbench leaves its connection time out of its rate: the lanes' first half second (connections
/// opened, caches filled) is left out here as well.
constexpr auto kWarmUp = std::chrono::milliseconds(500);

/// Runs `call` from kCallers coroutines spread over kThreads lanes for `seconds` after the warm-up;
/// calls per second. With `intervals`, also the calls per second of every kInterval of the run; with
/// `cpu`, the process's CPU per call.
template <typename Call>
double Drive(const std::string& connectionString, Call call, double seconds = kSeconds,
             std::vector<double>* intervals = nullptr, Cpu* cpu = nullptr) {
  // Held by pointer because a Lane contains an io_context, which can be neither copied nor moved;
  // the addresses also stay valid while the vector grows.
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int t = 0; t < kThreads; ++t) lanes.push_back(std::make_unique<Lane>(connectionString));
  std::atomic<long> calls{0};
  std::atomic<bool> failed{false};
  // Taken after the lanes are built, so their construction uses up none of the warm-up. The
  // deadline counts from here, which makes the whole run kWarmUp + seconds long.
  const auto measuredFrom = std::chrono::steady_clock::now() + kWarmUp;
  const auto deadline = measuredFrom + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(seconds));
  for (int c = 0; c < kCallers; ++c) {
    Lane& lane = *lanes[c % kThreads];
    // Nothing runs yet: the coroutines wait until a thread runs the lane's io_context. `c` is
    // captured by value because the loop changes it; the rest is captured by reference and
    // outlives the coroutines, since the threads are joined before the function returns.
    asio::co_spawn(
        lane.io,
        [&, c]() -> asio::awaitable<void> {
          // The deadline is looked at between calls, so a call under way when it passes still
          // finishes and is counted.
          for (long n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
            co_await call(lane, c, n);
            ++calls;
          }
        },
        Bench::CallerCompletion(failed));
  }
  std::vector<std::thread> threads;
  // One thread per io_context, so the coroutines of a lane never run at the same time; `run`
  // returns once the lane has no work left.
  for (auto& lane : lanes) threads.emplace_back([&lane] { lane->io.run(); });
  std::this_thread::sleep_until(measuredFrom);
  // The warm-up calls are already in `calls` and the CPU counters, so both are read here and
  // subtracted at the end.
  const auto began = std::chrono::steady_clock::now();
  const long callsBefore = calls;
  const Cpu cpuBefore = CpuMicroseconds(RUSAGE_SELF);
  if (intervals != nullptr) {
    // Rounded, so that a quotient just below a whole number does not lose an interval: 60 s / 5 s
    // gives 12.
    const long count = std::lround(seconds / static_cast<double>(kInterval.count()));
    for (long i = 1; i <= count; ++i) {
      const long before = calls;
      // Sleeps until a point counted from `began` rather than for a length of time, so that late
      // wake-ups do not add up over a long run. 1,500 calls within five seconds are stored as 300
      // per second.
      std::this_thread::sleep_until(began + i * kInterval);
      intervals->push_back((calls - before) / std::chrono::duration<double>(kInterval).count());
    }
  }
  for (auto& thread : threads) thread.join();
  // Read after the join, so the time covers the calls that ran past the deadline, which `measured`
  // counts too.
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Looked at only once all threads have ended; a failed run stops the bench instead of giving a
  // rate from fewer callers.
  if (failed) std::exit(1);
  const long measured = calls - callsBefore;
  if (cpu != nullptr) *cpu = PerCall(cpuBefore, CpuMicroseconds(RUSAGE_SELF), static_cast<double>(measured));
  return measured / elapsed;
}

/// pgbench's transactions per second for `script` at kCallers clients; with `intervals`, also its
/// progress report of every kInterval.
double PgBench(const Database& database, const std::string& script, const std::string& mode,
               double seconds = kSeconds, std::vector<double>* intervals = nullptr) {
  // The process id keeps two benches on one machine from overwriting each other's script.
  const std::string file = "/tmp/bench_repos_" + std::to_string(::getpid()) + ".sql";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before pgbench opens it.
  std::ofstream(file) << script;
  // -n skips the vacuum of pgbench's own standard tables, which the custom script does not use.
  // The error stream is joined to the output because the progress lines arrive there.
  const std::string command = "pgbench -n -M " + mode + " -c " + std::to_string(kCallers) + " -j " +
                              std::to_string(kThreads) + " -T " + std::to_string(static_cast<int>(seconds)) +
                              (intervals != nullptr ? " -P " + std::to_string(kInterval.count()) : "") +
                              " -f " + file + " \"" + database.Test.LibpqConnectionString() + "\" 2>&1";
  // pclose below waits for the child, and only then does its CPU time appear under
  // RUSAGE_CHILDREN, where Compare reads it.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  std::remove(file.c_str());
  if (intervals != nullptr) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const auto comma = line.find(" s, ");
      if (line.starts_with("progress: ") && comma != std::string::npos) {
        // `comma + 4` skips the four characters of " s, ". In "progress: 5.0 s, 2994.6 tps, ..."
        // stod starts at 2994.6 and stops at the space.
        intervals->push_back(std::stod(line.substr(comma + 4)));
      }
    }
  }
  // The summary line stands for success: without it the run gave no rate, and pgbench's own output
  // is printed as the reason.
  const auto at = output.find("tps = ");
  if (at == std::string::npos) {
    std::fprintf(stderr, "pgbench failed:\n%s\n", output.c_str());
    std::exit(1);
  }
  return std::stod(output.substr(at + 6));
}

std::string Uuid(int row, char fill) {
  return "lpad(to_hex(:r" + std::to_string(row) + "::bigint), 32, '" + fill + "')::uuid";
}

// The three create statements with the repository's texts, one VALUES tuple per row, the identifiers
// drawn by pgbench.
std::string CreateScript(const EntityDefinition& definition) {
  // Has to be the name CreateEntityTablesAsync gave the table, built from the definition's id.
  const auto table = "entity_" + definition.Id.ToHexString();
  std::string script;
  // One variable per row, drawn anew in every transaction; the upper bound is the largest bigint.
  for (int i = 0; i < kBatch; ++i) script += "\\set r" + std::to_string(i) + " random(1, 9223372036854775807)\n";
  std::string entities, indexes, marks;
  for (int i = 0; i < kBatch; ++i) {
    const auto separator = i == 0 ? "" : ", ";
    const auto id = Uuid(i, '0');
    const auto version = Uuid(i, 'f');
    // The parentheses make the right side a std::string first; without them two character pointers
    // would be added, which does not compile. The payload has the shape Batch builds with an empty
    // blob.
    entities += separator + ("(" + id + "," + version + ",'" + definition.Id.ToString() + "','" +
                             definition.Schema->Id.ToString() + R"(',true,'{"code":"1","tags":["a","b"],"count":)" +
                             std::to_string(i) + R"(,"blob":""}',now()))");
    // The values follow the column list of the index insert below. Row 3 ends in now(), :r3,
    // '{a,b}', 3.
    indexes += separator + ("(" + id + "," + version + ",now(),:r" + std::to_string(i) + ",'{a,b}'," +
                            std::to_string(i) + ")");
    marks += separator + ("(" + id + "," + version + ")");
  }
  // One transaction holds one whole batch, so transactions per second times kBatch are instances
  // per second.
  script += "BEGIN;\n";
  script += "INSERT INTO " + table +
            " (entity_id, version, entity_definition_id, schema_id, is_latest, payload, created_at) VALUES " +
            entities + " RETURNING entity_id, created_at;\n";
  script += "INSERT INTO " + table + "_index(entity_id, version, created_at, key_code_code,key_tags_tags,"
            "key_count_count) VALUES " + indexes + ";\n";
  // Takes the latest mark from other versions of the same entities. The ids are new draws, so it
  // normally finds no row, yet the server still has to plan and run the join.
  script += "UPDATE " + table + " AS e SET is_latest = false, updated_at = now() FROM ( VALUES " + marks +
            " ) AS v(entity_id, version) WHERE e.entity_id = v.entity_id AND e.version <> v.version;\n";
  script += "COMMIT;\n";
  return script;
}

/// Instances created per second; `cpu` per instance.
double OwnCreates(const Database& database, const std::shared_ptr<EntityDefinition>& definition, Cpu* cpu) {
  // Each caller has its own range of codes: caller 3 at n = 2 writes 3,000,000,200 to
  // 3,000,000,299. Ranges stay apart as long as a caller writes fewer than ten million batches.
  const double batches = Drive(database.Test.ConnectionString(), [&](Lane& lane, int caller, long n) -> asio::awaitable<void> {
    auto batch = Batch(definition, caller * 1'000'000'000L + n * kBatch, kBatch);
    co_await lane.instances.CreateEntityInstancesAsync(batch);
  }, kSeconds, nullptr, cpu);
  *cpu = {cpu->User / kBatch, cpu->Kernel / kBatch};
  return kBatch * batches;
}

// The repository's counterpart of ReadScript: equality on the same index column with the same
// limit of 50. The code is passed as a string because Batch stores it as one.
Get<Platform::Uuid> ByCode(long code) {
  Filter filter;
  filter.Field = "key_code_code";
  filter.FieldType = FieldType{"key_code_code", "key_code_code", PropertyType::String, false};
  filter.Operator = ComparationOperator::EQ;
  filter.Value = Platform::Json::Value(std::to_string(code));
  Get<Platform::Uuid> request(std::move(filter));
  request.Meta.emplace().Pagination.emplace().Limit = 50;
  return request;
}

// random includes both ends, so codes 0 to kReadRows - 1 are drawn. Meant for the "prepared" mode,
// which sends :n as a parameter whose type the server infers from the column; "simple" would put a
// bare number into the text.
std::string ReadScript(const EntityDefinition& definition) {
  const auto table = "entity_" + definition.Id.ToHexString();
  return "\\set n random(0, " + std::to_string(kReadRows - 1) +
         ")\nSELECT e.entity_id, e.version, e.entity_definition_id, e.schema_id, e.payload, e.created_at, "
         "e.updated_at FROM " + table + " e JOIN " + table +
         "_index ei ON ei.entity_id = e.entity_id AND ei.version = e.version WHERE key_code_code = :n LIMIT 50;\n";
}

// Expects the field with its colon, as in "VmRSS:", so that a longer name cannot match. stol skips
// the blanks after it and stops before "kB". A field that is not there gives 0.
long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
  }
  return 0;
}

bool Wanted(const char* figure) {
  const char* only = std::getenv("BENCH_ONLY");
  if (only == nullptr || *only == '\0') return true;
  // Commas around both the list and the name make only whole names match. Blanks are not removed:
  // "create, read" selects create but not read.
  return (std::string(",") + only + ",").find(std::string(",") + figure + ",") != std::string::npos;
}

// Alternates `own` and `floor` runs so that a change of the machine's load hits both; prints each round
// with the client's CPU per call, and the median ratio.
template <typename Own, typename Floor>
void Compare(const char* name, const char* unit, Own own, Floor floor) {
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    Cpu ownCpu;
    const double ours = own(&ownCpu);
    // The reading goes around the whole child, so pgbench's start and connecting are in its CPU
    // figure; the definition made inside `floor` is not, as that work is done by this process.
    const Cpu floorCpuBefore = CpuMicroseconds(RUSAGE_CHILDREN);
    const double theirs = floor();
    // The rate times the run time gives back the amount of work: 20,000 per second over 5 s are
    // 100,000 instances. `floor` therefore has to run for kSeconds and return the same unit as
    // `own`.
    const Cpu floorCpu = PerCall(floorCpuBefore, CpuMicroseconds(RUSAGE_CHILDREN), theirs * kSeconds);
    ratios.push_back(ours / theirs);
    std::printf("%-40s round %d: ours %8.0f %s/s, pgbench %8.0f %s/s, ratio %.2f, client CPU user + kernel: "
                "ours %.1f + %.1f us, pgbench %.1f + %.1f us\n",
                name, round + 1, ours, unit, theirs, unit, ratios.back(), ownCpu.User, ownCpu.Kernel, floorCpu.User,
                floorCpu.Kernel);
  }
  std::sort(ratios.begin(), ratios.end());
  // With three rounds index 1 is the middle one, so a single disturbed round does not decide the
  // result. An even kRounds would take the upper of the two middle values.
  std::printf("%-40s median ratio %.2f (target >= %.2f)\n", name, ratios[ratios.size() / 2], kFloorShare);
}

}  // namespace

int main() {
  Database database;
  {
    std::fflush(stdout);
    // Runs before any repository is used, and a failure ends the bench here.
    auto result = Brastoke::Infrastructure::Migrations::Migration(database.Test.ConnectionString(),
                                                                  Platform::Logging::LoggerPipeline::Silent())
                      .Start();
    if (!result.Successful) {
      std::fprintf(stderr, "migration failed: %s\n", result.ErrorMessage.c_str());
      return 1;
    }
  }
  // Used between the timed runs for definitions, first batches and the memory read; Drive builds
  // lanes of its own.
  Lane setup(database.Test.ConnectionString());
  Brastoke::Infrastructure::Repositories::SchemaRepository schemas(setup.master, setup.replica,
                                                                   Platform::Logging::Logger("Bench"));
  auto schema = std::make_shared<Schema>();
  schema->Id = Platform::Uuid::NewVersion7();
  schema->DefinitionId = "urn:bench";
  schema->DefinitionVersion = "1";
  schema->IsActive = true;
  schema->Definition = Platform::Json::Parse(kDocument);
  // Every definition below points to this one schema, so it has to be stored first.
  Tests::RunAsync(setup.io, schemas.CreateSchemasAsync({schema}));

  std::printf("batch %d, %d callers on %d threads, %.0f s per run\n", kBatch, kCallers, kThreads, kSeconds);

  // Fresh tables: no planner statistics yet.
  if (Wanted("create")) {
    // Each side makes a new definition in each round, before its clock starts, so neither meets
    // rows left by the other or by an earlier round.
    Compare("create, fresh tables", "inst",
            [&](Cpu* cpu) { return OwnCreates(database, NewDefinition(setup, schema, Keys()), cpu); },
            [&] { return kBatch * PgBench(database, CreateScript(*NewDefinition(setup, schema, Keys())), "simple"); });
  }

  // A longer run on fresh tables: creates per second in every interval, ours and pgbench, each against
  // its own first interval (the repository analyses a table pair once after its first batch).
  if (Wanted("curve")) {
    // Both lists hold batches per second; kBatch is applied at printing, and the ratios need no
    // scaling.
    std::vector<double> own, floor;
    auto definition = NewDefinition(setup, schema, Keys());
    Drive(database.Test.ConnectionString(), [&](Lane& lane, int caller, long n) -> asio::awaitable<void> {
      co_await lane.instances.CreateEntityInstancesAsync(Batch(definition, caller * 1'000'000'000L + n * kBatch, kBatch));
    }, kCurveSeconds, &own);
    PgBench(database, CreateScript(*NewDefinition(setup, schema, Keys())), "simple", kCurveSeconds, &floor);
    std::printf("fresh tables over %.0f s, creates per second per %lld s interval (and against the first):\n",
                kCurveSeconds, static_cast<long long>(kInterval.count()));
    // The first interval counts as 1, so the result is never above 1. It reads rates.front(), so
    // it is called only after both lists are known to have entries.
    const auto lowest = [](const std::vector<double>& rates) {
      double low = 1e300;
      for (double rate : rates) low = std::min(low, rate / rates.front());
      return low;
    };
    // The lists may differ in length; the longer one decides the rows, and a missing entry prints
    // as 0.
    for (std::size_t i = 0; i < std::max(own.size(), floor.size()); ++i) {
      std::printf("  %3zu s  ours %8.0f (%.2f)  pgbench %8.0f (%.2f)\n", (i + 1) * kInterval.count(),
                  i < own.size() ? own[i] * kBatch : 0.0, i < own.size() ? own[i] / own.front() : 0.0,
                  i < floor.size() ? floor[i] * kBatch : 0.0, i < floor.size() ? floor[i] / floor.front() : 0.0);
    }
    if (!own.empty() && !floor.empty()) {
      std::printf("%-40s lowest interval against the first: ours %.2f, pgbench %.2f (target >= 0.8)\n",
                  "fresh tables over time", lowest(own), lowest(floor));
    }
  }

  // Remedy: one batch written, then both tables analysed, so that the planner knows the identifiers
  // are distinct (an empty table yields no column statistics, so analysing at creation alone does not help).
  auto analysed = [&] {
    auto definition = NewDefinition(setup, schema, Keys());
    Tests::RunAsync(setup.io, setup.instances.CreateEntityInstancesAsync(Batch(definition, 0, kBatch)));
    const auto table = "entity_" + definition->Id.ToHexString();
    database.Query("ANALYZE " + table + ", " + table + "_index");
    return definition;
  };
  if (Wanted("analysed")) {
    Compare("create, analysed after the first batch", "inst", [&](Cpu* cpu) { return OwnCreates(database, analysed(), cpu); },
            [&] { return kBatch * PgBench(database, CreateScript(*analysed()), "simple"); });
  }

  if (Wanted("read")) {
    auto reads = NewDefinition(setup, schema, Keys());
    // Writes 100 batches starting at 0, 100, ... 9,900, so each code from 0 to 9,999 is stored
    // exactly once.
    for (long first = 0; first < kReadRows; first += kBatch) {
      Tests::RunAsync(setup.io, setup.instances.CreateEntityInstancesAsync(Batch(reads, first, kBatch)));
    }
    // One statement per table. Both sides then read the same vacuumed and analysed tables, and
    // nothing writes to them during the rounds.
    database.Query("VACUUM ANALYZE entity_" + reads->Id.ToHexString());
    database.Query("VACUUM ANALYZE entity_" + reads->Id.ToHexString() + "_index");
    auto ownReads = [&](Cpu* cpu) {
      return Drive(database.Test.ConnectionString(), [&](Lane& lane, int caller, long n) -> asio::awaitable<void> {
        // Walks through the codes in a scattered but repeatable order: caller 1 at n = 1 reads
        // 112,648 % 10,000 = 2,648. The step shares no factor with 10,000, so a caller meets every
        // code before one comes back.
        auto found = co_await lane.instances.GetAsync(ByCode((caller * 7919L + n * 104729L) % kReadRows), reads, true);
        // Each code was stored once, so another count means the read went wrong and its speed says
        // nothing.
        if (found.size() != 1) throw std::runtime_error("key read found " + std::to_string(found.size()) + " rows");
      }, kSeconds, nullptr, cpu);
    };
    Compare("key read (join, limit 50)", "read", ownReads, [&] { return PgBench(database, ReadScript(*reads), "prepared"); });
  }

  if (Wanted("memory")) {
    auto large = NewDefinition(setup, schema, {});
    // Leaves about 60 characters for the rest of the payload, which brings it close to 1 KB.
    const std::string blob(1024 - 60, 'x');
    for (long first = 0; first < 1000; first += kBatch) {
      Tests::RunAsync(setup.io, setup.instances.CreateEntityInstancesAsync(Batch(large, first, kBatch, blob)));
    }
    // Measured by the server on the stored text; the payload is plain ASCII, so characters equal
    // bytes.
    const long payloadBytes = std::stol(database.Query("SELECT sum(length(payload::text)) FROM entity_" +
                                                       large->Id.ToHexString()));
    Get<Platform::Uuid> all;
    // As high as the number of stored rows, so that one read returns all of them.
    all.Meta.emplace().Pagination.emplace().Limit = 1000;
    Tests::RunAsync(setup.io, setup.instances.GetAsync(all, large, true));  // warms the pool and the caches
    ::malloc_trim(0);
    // Writing 5 sets the peak (VmHWM) back to the present resident size. It has to come after
    // malloc_trim, which returns free heap to the system, and before the measured read; otherwise
    // the peak of the warming read would be reported.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKilobytes("VmRSS:");
    auto read = Tests::RunAsync(setup.io, setup.instances.GetAsync(all, large, true));
    const long peak = StatusKilobytes("VmHWM:");
    // The growth is in KB and the payload in bytes, hence the factor 1024.0, which also makes the
    // division a floating-point one.
    std::printf("%-40s %zu instances, payload %ld KB, peak growth %ld KB, ratio %.2f (target <= 3)\n",
                "read of 1,000 x 1 KB", read.size(), payloadBytes / 1024, peak - before,
                (peak - before) * 1024.0 / payloadBytes);
  }
  return 0;
}

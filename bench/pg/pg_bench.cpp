// Command-layer figures against pgbench on the same cluster, in one run:
//   bulk insert of 1,000 rows (Sql vs the same statement through pgbench),
//   a parameterised SELECT at concurrency 16 (Sql vs pgbench -M prepared),
//   a three-statement transactional batch, pipelined vs statement by statement (concurrency 16),
//   256 concurrent batches over a pool of 20 connections.
// Needs TEST_PG and TEST_PG_LIBPQ (scripts/pg-local env) and pgbench on the PATH or in
// /usr/lib/postgresql/15/bin. Argument: seconds per figure (default 5). BENCH_THREADS: I/O threads, each running an io_context of its own (default 4);
// BENCH_ONLY: the figures to run.
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shared/infrastructure/database/sql.hpp"

namespace {
// Every operator new of the process, to show what one command allocates (libpq's own mallocs not included).
// Counted per thread: one counter shared by all threads would be a cache line every allocation fights
// over, a cost of the count that pgbench does not pay.
struct alignas(64) AllocationCount {
  std::atomic<long> Value{0};
};
std::array<AllocationCount, 64> gAllocations;
std::atomic<unsigned> gCountingThreads{0};
thread_local AllocationCount& tAllocations = gAllocations[gCountingThreads.fetch_add(1) % gAllocations.size()];

long Allocations() {
  long total = 0;
  for (const auto& count : gAllocations) total += count.Value.load(std::memory_order_relaxed);
  return total;
}
}  // namespace

void* operator new(std::size_t size) {
  tAllocations.Value.fetch_add(1, std::memory_order_relaxed);
  if (void* pointer = std::malloc(size ? size : 1)) return pointer;
  throw std::bad_alloc();
}
// Kept out of line: inlined, GCC would see operator new's malloc meet this free and warn.
__attribute__((noinline)) void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using Brastoke::Shared::Domains::Entities::IEntity;
using Brastoke::Shared::Infrastructure::Database::MasterDbContext;
using Brastoke::Shared::Infrastructure::Database::Parameter;
using Brastoke::Shared::Infrastructure::Database::Sql;
using Clock = std::chrono::steady_clock;
using Platform::Pg::DbType;
using Platform::Pg::IsolationLevel;

// Must equal the upper end of generate_series in main, because the ids are drawn from 1 to kRows.
constexpr int kRows = 10'000;
constexpr int kBulkRows = 1'000;
constexpr int kConcurrency = 16;
// Read once at program start; the number of threads that run the io_context in each phase of our
// own.
const int kThreads = std::getenv("BENCH_THREADS") ? std::atoi(std::getenv("BENCH_THREADS")) : 4;

// Treats an empty variable like an unset one. The exception reaches the handler of main, which
// prints it and returns 1.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

// Opens a libpq connection of its own for each call, apart from the pools being measured. Several
// statements in one string run in a single PQexec call.
void Exec(const std::string& libpq, const std::string& sql) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(libpq.c_str()), &PQfinish);
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), &PQclear);
  // PQresultStatus reports a fatal error for a null result, so a failed connection also ends in
  // the exception below.
  auto status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql.substr(0, 80) + ": " + PQerrorMessage(connection.get()));
  }
}

// Writes the same rows the parameterised insert sends, ids 0 to 999, as literals in one statement
// for pgbench.
std::string BulkLiteralInsert() {
  std::string sql = "INSERT INTO bench_bulk (id, name, flag) VALUES ";
  for (int i = 0; i < kBulkRows; ++i) {
    if (i > 0) sql += ", ";
    sql += "(" + std::to_string(i) + ", 'name " + std::to_string(i) + "', true)";
  }
  return sql + ";\n";
}

/// Runs pgbench on a script and returns its transactions per second (initial connection time excluded).
double PgbenchTps(const std::string& libpq, const std::string& script, const std::string& options,
                  int seconds) {
  // The process id keeps the scripts of simultaneous runs apart.
  std::string path = "/tmp/bench_pg_" + std::to_string(getpid()) + ".sql";
  // The temporary stream is destroyed at the end of this statement, so the script is complete on
  // disk before pgbench opens it.
  std::ofstream(path) << script;
  std::string binary = std::system("command -v pgbench >/dev/null 2>&1") == 0
                           ? "pgbench"
                           : "/usr/lib/postgresql/15/bin/pgbench";
  // The password travels in the environment, never on the command line.
  static const std::regex password(R"(password=(\S+))");
  std::smatch match;
  std::string connection = libpq;
  if (std::regex_search(libpq, match, password)) {
    // The child started by popen inherits the variable; the last argument lets it replace a value
    // already set.
    setenv("PGPASSWORD", match[1].str().c_str(), 1);
    connection = std::regex_replace(libpq, password, "");
  }
  // -n skips the vacuum of pgbench's own tables, which do not exist here. Merging the error stream
  // puts pgbench's messages into the exception below.
  std::string command = binary + " -n -T " + std::to_string(seconds) + " " + options + " -f " + path + " \"" +
                        connection + "\" 2>&1";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string output;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  // The loop read to the end of the output, so the script is no longer needed.
  std::remove(path.c_str());
  static const std::regex tps(R"(tps = ([0-9.]+))");
  // A run that printed no tps figure counts as failed, whatever its exit status.
  if (!std::regex_search(output, match, tps)) throw std::runtime_error("pgbench failed:\n" + output);
  return std::stod(match[1].str());
}

struct Item : IEntity {
  int Id;
  std::string Name;
};

long gLastOperations = 0;

// Every batch copies one logger whose level is already known, as a repository's batches copy their
// context's logger (a logger made afresh looks its level up in the process-wide pipeline once).
const Platform::Logging::Logger gLogger = [] {
  Platform::Logging::Logger logger;
  logger.IsEnabled(Platform::Logging::LogLevel::Debug);
  return logger;
}();

/// `kThreads` threads, each running an io_context of its own, as the server's I/O threads do; callers
/// take turns among them. It outlives the pools, whose connections serve on its contexts.
class IoThreads {
 public:
  IoThreads() {
    for (int t = 0; t < kThreads; ++t) contexts_.emplace_back(1);
  }
  asio::io_context& For(int caller) { return contexts_[caller % kThreads]; }
  /// Runs every context until it has no more work.
  void Run() {
    std::vector<std::thread> threads;
    for (auto& context : contexts_) {
      context.restart();
      threads.emplace_back([&context] { context.run(); });
    }
    for (auto& thread : threads) thread.join();
  }

 private:
  std::deque<asio::io_context> contexts_;
};

/// Runs `operation` in `concurrency` coroutines on `IoThreads` for `seconds`; returns operations per second.
template <typename Operation>
double Throughput(IoThreads& io, int concurrency, int seconds, Operation operation) {
  std::atomic<long> done{0};
  std::atomic<long> failures{0};
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  Clock::time_point started = Clock::now();
  for (int worker = 0; worker < concurrency; ++worker) {
    asio::co_spawn(
        io.For(worker),
        [&, worker]() -> awaitable<void> {
          std::mt19937 random(worker);
          while (Clock::now() < deadline) {
            try {
              co_await operation(random);
              ++done;
            } catch (const std::exception& error) {
              if (failures++ == 0) std::cerr << "failure: " << error.what() << "\n";
            }
          }
        },
        asio::detached);
  }
  io.Run();
  if (failures > 0) throw std::runtime_error(std::to_string(failures.load()) + " operations failed");
  gLastOperations = done;
  return done / std::chrono::duration<double>(Clock::now() - started).count();
}

/// BENCH_ONLY (comma-separated: bulk, select, batch, pool) runs only the figures it names.
bool Wanted(const char* figure) {
  const char* only = std::getenv("BENCH_ONLY");
  if (only == nullptr || *only == '\0') return true;
  const std::string list = std::string(",") + only + ",";
  return list.find(std::string(",") + figure + ",") != std::string::npos;
}

/// CPU seconds used so far in user space and in the kernel by this process, or by its waited-for
/// children (pgbench).
struct Cpu {
  double User = 0;
  double System = 0;
  Cpu operator-(const Cpu& other) const { return {User - other.User, System - other.System}; }
  Cpu PerOperation(double operations) const { return {User / operations, System / operations}; }
};

Cpu CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Prints the verdict only; a ratio below its target does not change the exit code.
void Report(const char* figure, double ours, double floor, const char* floorName, double target) {
  std::printf("%-58s ours %9.1f/s  %s %9.1f/s  ratio %.2f (target %.2f) %s\n", figure, ours, floorName, floor,
              ours / floor, target, ours / floor >= target ? "ok" : "BELOW");
}

}  // namespace

int main(int argc, char** argv) try {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
  auto settings = Environment("TEST_PG");
  auto libpq = Environment("TEST_PG_LIBPQ");
  IoThreads io;
  Exec(libpq,
       "DROP TABLE IF EXISTS bench_item, bench_bulk;"
       "CREATE TABLE bench_item (id integer PRIMARY KEY, name text NOT NULL, counter integer NOT NULL "
       "DEFAULT 0);"
       "INSERT INTO bench_item (id, name) SELECT g, 'item ' || g FROM generate_series(1, 10000) g;"
       "CREATE UNLOGGED TABLE bench_bulk (id integer, name text, flag boolean);"
       "ANALYZE bench_item");

  {
    MasterDbContext pipelined(settings + ";Maximum Pool Size=32",
                              Platform::Logging::Logger());
    MasterDbContext sequential(settings + ";Maximum Pool Size=32",
                               Platform::Logging::Logger(), Platform::Pg::DataSourceOptions{false});

    if (Wanted("bulk")) {
      double floor = PgbenchTps(libpq, BulkLiteralInsert(), "-c 1 -j 1", seconds) * kBulkRows;
      Exec(libpq, "TRUNCATE bench_bulk");
      double ours = kBulkRows * Throughput(io, 1, seconds, [&](std::mt19937&) -> awaitable<void> {
                      Sql sql(pipelined, gLogger, true, IsolationLevel::ReadCommitted);
                      sql.Command("INSERT INTO bench_bulk (id, name, flag) VALUES (@id, @name, @flag)")
                          .AddParameterCollectionInsertBulk([] {
                            std::vector<std::vector<Parameter>> rows;
                            rows.reserve(kBulkRows);
                            for (int i = 0; i < kBulkRows; ++i) {
                              rows.push_back({Parameter("@id", i),
                                              Parameter("@name", "name " + std::to_string(i), DbType::Text),
                                              Parameter("@flag", true)});
                            }
                            return rows;
                          });
                      co_await sql.ExecuteAsync();
                    });
      Exec(libpq, "TRUNCATE bench_bulk");
      Report("bulk insert of 1,000 rows, rows per second", ours, floor, "pgbench", 0.90);
    }

    if (Wanted("select")) {
      const Cpu pgbenchCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
      double floor =
          PgbenchTps(libpq, "\\set id random(1, 10000)\nSELECT id, name FROM bench_item WHERE id = :id;\n",
                     "-M prepared -c 16 -j " + std::to_string(kThreads), seconds);
      const Cpu pgbenchCpu = (CpuSeconds(RUSAGE_CHILDREN) - pgbenchCpuBefore).PerOperation(floor * seconds);
      const auto select = [&](std::mt19937& random) -> awaitable<void> {
        Sql sql(pipelined, gLogger, false, IsolationLevel::ReadCommitted);
        auto found = sql.Command("SELECT id, name FROM bench_item WHERE id = @id")
            .AddParameter(Parameter("@id", static_cast<int32_t>(random() % kRows + 1)))
            .FetchCollection([](Platform::Pg::DataReader& reader) {
              std::vector<std::shared_ptr<Item>> items;
              while (reader.Read()) {
                auto item = std::make_shared<Item>();
                item->Id = reader.GetInt32(0);
                item->Name = reader.GetString(1);
                items.push_back(std::move(item));
              }
              return items;
            });
        co_await sql.ExecuteAsync();
        if ((co_await sql.GetCollectionAsync(found)).size() != 1) throw std::runtime_error("row not found");
      };
      // pgbench leaves its connection time out of its rate: the pool's connections are opened first here too.
      Throughput(io, kConcurrency, 1, select);
      const Cpu ownCpuBefore = CpuSeconds(RUSAGE_SELF);
      const long allocationsBefore = Allocations();
      double ours = Throughput(io, kConcurrency, seconds, select);
      const double allocations = static_cast<double>(Allocations() - allocationsBefore) / gLastOperations;
      const Cpu ownCpu = (CpuSeconds(RUSAGE_SELF) - ownCpuBefore).PerOperation(gLastOperations);
      Report("parameterised SELECT, concurrency 16, queries per second", ours, floor, "pgbench -M prepared",
             0.85);
      std::printf("%-58s %.1f (the result: its list and the Item with its count; the SQL text)\n",
                  "allocations per SELECT (operator new)", allocations);
      std::printf("%-58s ours %.1f + %.1f us  pgbench %.1f + %.1f us\n", "client CPU per SELECT (user + kernel)",
                  ownCpu.User * 1e6, ownCpu.System * 1e6, pgbenchCpu.User * 1e6, pgbenchCpu.System * 1e6);
    }

    if (Wanted("batch")) {
      auto batch = [](MasterDbContext& context) {
        return [&context](std::mt19937& random) -> awaitable<void> {
          Sql sql(context, gLogger, true, IsolationLevel::ReadCommitted);
          // Rows locked in one order: concurrent batches then never deadlock on each other's rows.
          std::array<int32_t, 3> ids;
          for (auto& id : ids) id = static_cast<int32_t>(random() % kRows + 1);
          std::sort(ids.begin(), ids.end());
          for (const int32_t id : ids) {
            sql.Command("UPDATE bench_item SET counter = counter + 1 WHERE id = @id").AddParameter(Parameter("@id", id));
          }
          co_await sql.ExecuteAsync();
        };
      };
      double floor = Throughput(io, kConcurrency, seconds, batch(sequential));
      double ours = Throughput(io, kConcurrency, seconds, batch(pipelined));
      Report("three-statement transactional batch, concurrency 16", ours, floor, "sequential", 1.5);
    }
  }
  // The pools above close their connections on destruction; let the server see them go before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  if (Wanted("pool")) {
    MasterDbContext pool(settings + ";Maximum Pool Size=20;Timeout=60",
                         Platform::Logging::Logger());
    std::atomic<int> failures{0};
    std::atomic<int> completed{0};
    std::atomic<int> peak{0};
    std::atomic<bool> sampling{true};
    auto started = Clock::now();
    for (int i = 0; i < 256; ++i) {
      asio::co_spawn(
          io.For(i),
          [&, i]() -> awaitable<void> {
            try {
              Sql sql(pool, gLogger, true, IsolationLevel::ReadCommitted);
              sql.Command("UPDATE bench_item SET counter = counter + 1 WHERE id = @id")
                  .AddParameter(Parameter("@id", i + 1));
              sql.Command("SELECT pg_sleep(0.005)");
              sql.Command(
                     "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                     "backend_type = 'client backend'")
                  .FetchCollection([&](Platform::Pg::DataReader& reader) {
                    if (reader.Read()) {
                      int open = static_cast<int>(reader.GetInt64(0));
                      for (int seen = peak.load(); open > seen && !peak.compare_exchange_weak(seen, open);) {
                      }
                    }
                  });
              co_await sql.ExecuteAsync();
              ++completed;
            } catch (const std::exception& error) {
              if (failures++ == 0) std::cerr << "failure: " << error.what() << "\n";
            }
          },
          asio::detached);
    }
    std::thread sampler([&] {
      while (sampling) {
        auto statistics = pool.DataSource().Statistics();
        int used = statistics.Used + statistics.Idle;
        for (int seen = peak.load(); used > seen && !peak.compare_exchange_weak(seen, used);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    io.Run();
    sampling = false;
    sampler.join();
    auto statistics = pool.DataSource().Statistics();
    bool ok =
        failures == 0 && completed == 256 && statistics.Used == 0 && statistics.Pending == 0 && peak <= 20;
    std::printf(
        "pool under load: 256 batches over 20 connections in %.0f ms: %d completed, %d failed, "
        "at the end %d idle / %d used / %d pending, peak %d connections (client and server side) %s\n",
        std::chrono::duration<double, std::milli>(Clock::now() - started).count(), completed.load(),
        failures.load(), statistics.Idle, statistics.Used, statistics.Pending, peak.load(),
        ok ? "ok" : "FAILED");
  }
  Exec(libpq, "DROP TABLE IF EXISTS bench_item, bench_bulk");
  return 0;
} catch (const std::exception& error) {
  std::cerr << "bench_pg: " << error.what() << "\n";
  return 1;
}

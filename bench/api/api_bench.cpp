// The HTTP API under load (wrk) beside the same work done in-process in the same run: a key read through
// the repository alone, and batches of creates through the service; then the service's memory over a long
// run of reads. Needs TEST_PG / TEST_PG_LIBPQ (scripts/pg-local env) and wrk.
// Usage: bench_api [seconds per round] [rounds] [requests of the memory run]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/app_services.hpp"
#include "infrastructure/migration/migration.hpp"
#include "platform/json/parser.hpp"
#include "support/run_async.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using namespace Brastoke::Shared::Domains::Entities;

constexpr int kReadConnections = 64;
constexpr int kCreateConnections = 16;
// Populate sends whole batches only, so kStoredInstances has to be a multiple of this: 1000 / 100
// gives ten create calls.
constexpr int kBatch = 100;
constexpr int kStoredInstances = 1000;
constexpr double kTarget = 0.80;
constexpr double kMemoryGrowthLimit = 0.10;

const std::string kSlug = "bench-items";
// The value lies within the codes Populate stores, code-0 to code-999. ByCode asks for the same
// one, so both sides of the read ratio do the same lookup; change the two together.
const std::string kReadBody = R"({"query":{"filter":{"field":"code","operator":"eq","value":"code-500"}}})";

// A field stays 0 when its line is not found in wrk's output.
struct Wrk {
  double RequestsPerSecond = 0;
  double P99Milliseconds = 0;
  long Requests = 0;
};

// Blocks until the command closes its output, so a whole wrk run is over when this returns. A pipe
// that can't be opened gives an empty string.
std::string Capture(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, read);
  ::pclose(pipe);
  return output;
}

// wrk picks the unit by size, so the figures have to be brought to one scale: 850 us becomes 0.85,
// 1.2 s becomes 1200, and ms passes unchanged.
double Milliseconds(const std::string& value, const std::string& unit) {
  const double number = std::stod(value);
  if (unit == "us") return number / 1000;
  if (unit == "s") return number * 1000;
  return number;
}

// The process id in the file name keeps the scripts of two benchmark runs on one machine apart.
std::string WriteScript(const std::string& name, const std::string& body) {
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".lua");
  std::string escaped;
  for (const char c : body) {
    // The body goes into a double-quoted Lua string, where a bare quote would end it and a
    // backslash would start an escape: {"query" is written as {\"query\".
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before wrk is started on it.
  std::ofstream(path) << "wrk.method = \"POST\"\nwrk.headers[\"Content-Type\"] = \"application/json\"\n"
                      << "wrk.body = \"" << escaped << "\"\n";
  return path.string();
}

// The duration is cut to whole seconds, so 2.5 runs as 2. The connections are shared among four
// wrk threads, 64 making 16 each, and wrk refuses fewer connections than threads.
Wrk RunWrk(unsigned short port, const std::string& route, const std::string& script, int connections,
           double seconds) {
  const auto output = Capture("wrk --latency -t4 -c" + std::to_string(connections) + " -d" +
                              std::to_string(static_cast<int>(seconds)) + "s -s " + script +
                              " http://127.0.0.1:" + std::to_string(port) + route + " 2>&1");
  Wrk result;
  std::smatch match;
  if (std::regex_search(output, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
    result.RequestsPerSecond = std::stod(match[1]);
  }
  // This line of the latency distribution is printed only because of --latency; the unit follows
  // the number without a space, as in 1.25ms.
  if (std::regex_search(output, match, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))"))) {
    result.P99Milliseconds = Milliseconds(match[1], match[2]);
  }
  if (std::regex_search(output, match, std::regex(R"((\d+) requests in)")))
    result.Requests = std::stol(match[1]);
  // Failed responses only cause a warning here; the request rate read above still includes them.
  if (std::regex_search(output, match, std::regex(R"(Non-2xx or 3xx responses: (\d+))"))) {
    std::fprintf(stderr, "wrk saw %s failed responses on %s\n", match[1].str().c_str(), route.c_str());
  }
  return result;
}

/// The answer's body; ends the program when the status is not `status`.
std::string Call(unsigned short port, const std::string& route, const std::string& body, int status) {
  const auto answer = Tests::HttpExchange(port, "POST " + route +
                                                    " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                                                    "Content-Type: application/json\r\nContent-Length: " +
                                                    std::to_string(body.size()) + "\r\n\r\n" + body);
  // In "HTTP/1.1 201 Created" the status code takes characters 9 to 11. The length test comes
  // first because a shorter answer has no complete code to convert.
  if (answer.size() < 12 || std::stoi(answer.substr(9, 3)) != status) {
    std::fprintf(stderr, "%s failed:\n%s\n", route.c_str(), answer.c_str());
    std::exit(1);
  }
  return answer.substr(answer.find("\r\n\r\n") + 4);
}

// Codes count up from firstCode while n starts at 0 in each call: Instances(2, 5) gives code-5
// with n 0 and code-6 with n 1. A count of 0 gives an empty entities array.
std::string Instances(int count, int firstCode) {
  std::string body = R"({"entities":[)";
  for (int i = 0; i < count; ++i) {
    if (i > 0) body += ",";
    body += R"({"payload":{"code":"code-)" + std::to_string(firstCode + i) + R"(","n":)" + std::to_string(i) +
            "}}";
  }
  return body + "]}";
}

/// The schema, the definition with the key "code" (and a filter on it) and the stored instances.
void Populate(unsigned short port) {
  const auto schemas =
      Call(port, "/api/v1/schema/create",
           R"({"schemas":[{"definition":{"$id":"urn:bench:item","type":"object",)"
           R"("properties":{"code":{"type":"string"},"n":{"type":"integer"}}},"isActive":true}]})",
           201);
  // The definition refers to its schema by the id the service assigned, so the schema has to be
  // created first and its answer parsed.
  const auto schemaId = Platform::Json::Parse(schemas)["schemas"][0]["id"].AsString();
  // The key is declared not unique because the create rounds store the same codes over and over.
  Call(port, "/api/v1/entity-definition/create",
       R"({"entityDefinitions":[{"name":"bench items","slug":")" + kSlug + R"(","schemaId":")" + schemaId +
           R"(","isActive":true,"keys":[{"name":"code","propertyPaths":["$.code"],"unique":false}],)"
           R"("filters":[{"name":"code","propertyPath":"$.code"}]}]})",
       201);
  for (int first = 0; first < kStoredInstances; first += kBatch) {
    Call(port, "/api/v1/" + kSlug + "/create", Instances(kBatch, first), 201);
  }
}

// The line reads like "VmRSS:   18432 kB"; stol skips the blanks and stops at the unit. The result
// is 0 when the file or the line is absent, for instance after the process has ended.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

/// The same process-wide objects as the service, each of its I/O contexts run by a thread of its own as in
/// the service, for the in-process floors.
struct InProcess {
  explicit InProcess(const std::string& connectionString)
      : configuration(Platform::Config::ConfigurationBuilder()
                          .AddInMemory({{"ConnectionStrings:MainConnection", connectionString}})
                          .Build()),
        meter(metrics),
        services(*configuration, meter) {}

  /// Operations per second of `callers` coroutines each running `operation` in a loop for `seconds`.
  template <typename Operation>
  double Drive(int callers, double seconds, Operation operation) {
    // The coroutines and threads below hold these locals by reference, so none of them may still
    // be running when this method returns; clearing the threads before the return ensures that.
    std::atomic<long> done = 0;
    std::atomic<bool> stop = false;
    std::atomic<int> running = callers;
    auto& contexts = services.IoContexts();
    // An io_context that has run out of work counts as stopped, and run() on it would return at
    // once. Each earlier Drive or RunAsync leaves contexts in that state.
    for (auto& context : contexts) context.restart();
    for (int caller = 0; caller < callers; ++caller) {
      asio::co_spawn(
          contexts[static_cast<std::size_t>(caller) % contexts.Size()],
          [&]() -> asio::awaitable<void> {
            // The flag is read between operations, so an operation already begun is finished
            // rather than cut off.
            while (!stop.load(std::memory_order_relaxed)) {
              co_await operation();
              done.fetch_add(1, std::memory_order_relaxed);
            }
            --running;
          },
          asio::detached);
    }
    std::vector<std::jthread> threads;
    for (auto& context : contexts) threads.emplace_back([&context] { context.run(); });
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The count is taken before the stop flag is set; operations that finish while the callers
    // wind down are left out, as is the time they take.
    const long counted = done.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    stop = true;
    // Destroying a jthread joins it. Each run() returns once its context has no work left, which
    // requires its callers to have left their loops.
    threads.clear();
    return counted / elapsed;
  }

  // Members are initialised in this order and destroyed in reverse: the meter takes the registry,
  // and the services take the configuration and the meter, so services must stay last.
  std::shared_ptr<Platform::Config::Configuration> configuration;
  Platform::Metrics::MetricRegistry metrics;
  Platform::Pg::PoolMeter meter;
  VeltraneApi::AppServices services;
};

// Builds the repository's counterpart of kReadBody directly, so the floor includes no parsing of a
// request.
Get<Platform::Uuid> ByCode() {
  Filter filter;
  filter.Field = "key_code_code";
  filter.FieldType = FieldType{"key_code_code", "key_code_code", PropertyType::String, false};
  filter.Operator = ComparationOperator::EQ;
  filter.Value = Platform::Json::Value("code-500");
  return Get<Platform::Uuid>(std::move(filter));
}

// Sorts its own copy, so the caller's rounds keep their order. An even count yields the upper of
// the two middle values, index 2 of 4; at least one value is required.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median keeps one disturbed round from deciding the verdict: 0.70, 0.85 and 0.90 give 0.85,
// which meets 0.80. A ratio equal to the target also counts as met.
void Report(const char* figure, const std::vector<double>& ratios, double target) {
  const double median = Median(ratios);
  std::printf("%s: median ratio %.2f, target >= %.2f: %s\n", figure, median, target,
              median >= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const long memoryRequests = argc > 3 ? std::atol(argv[3]) : 1'000'000;

  Tests::TestDatabase database("bench_api");
  {
    // Standard output points to /dev/null while the migration runs, so that its messages stay out
    // of the report. The duplicate keeps the real output open until it is put back.
    const int out = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const auto migrated = Brastoke::Infrastructure::Migrations::Migration(
                              database.ConnectionString(), Platform::Logging::LoggerPipeline::Silent())
                              .Start();
    dup2(out, STDOUT_FILENO);
    close(null);
    close(out);
    if (!migrated.Successful) {
      std::fprintf(stderr, "migration failed: %s\n", migrated.ErrorMessage.c_str());
      return 1;
    }
  }
  Tests::ServiceFolder folder;
  folder.WriteFile("appsettings.json", R"({"ConnectionStrings": {"MainConnection": ")" +
                                           database.ConnectionString() +
                                           R"("}, "Serilog": {"MinimumLevel": "Warning"}})");
  Tests::ServiceProcess service(folder, {});
  const auto port = service.Port();
  // The idle reading is taken after two seconds of settling and before Populate sends the first
  // requests; later it would include memory used for serving them.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long idle = ResidentKilobytes(service.Pid());
  Populate(port);

  InProcess floor(database.ConnectionString());
  // The definition is loaded once, outside the timed loops, so the repository's figure covers the
  // instance read but not this lookup.
  const auto definition = [&] {
    VeltraneApi::RequestScope scope(floor.services, {});
    return Tests::RunAsync(floor.services.IoContexts()[0],
                           floor.services.EntityDefinitionCache().GetBySlugsAsync({kSlug}))
        .front();
  }();

  const auto readScript = WriteScript("bench-api-read", kReadBody);
  std::vector<double> readRatios;
  for (int round = 0; round < rounds; ++round) {
    // Within a round the two sides run one after the other, so they don't compete for the
    // processor, yet are close enough in time to see a similar machine load.
    const auto http = RunWrk(port, "/api/v1/" + kSlug + "/get", readScript, kReadConnections, seconds);
    const auto request = ByCode();
    const double repository = floor.Drive(kReadConnections, seconds, [&]() -> asio::awaitable<void> {
      VeltraneApi::RequestScope scope(floor.services, {});
      co_await scope.EntityInstanceRepository().GetAsync(request, definition, true);
    });
    readRatios.push_back(http.RequestsPerSecond / repository);
    std::printf(
        "read one by key, %d connections, round %d: HTTP %.0f req/s (p99 %.2f ms), repository %.0f/s, "
        "ratio %.2f\n",
        kReadConnections, round + 1, http.RequestsPerSecond, http.P99Milliseconds, repository,
        readRatios.back());
  }
  Report("read one by key over HTTP / repository alone", readRatios, kTarget);

  // Codes from 1,000,000 up stay clear of the stored ones. Every request of the run sends this
  // same batch.
  const auto createScript = WriteScript("bench-api-create", Instances(kBatch, 1'000'000));
  // Only the slug is set, which is also all that the HTTP route tells the service about the
  // definition. All instances of all batches share this one object.
  auto bySlug = std::make_shared<Brastoke::Domains::Entities::EntityDefinition>();
  bySlug->Slug = kSlug;
  std::vector<double> createRatios;
  for (int round = 0; round < rounds; ++round) {
    const auto http = RunWrk(port, "/api/v1/" + kSlug + "/create", createScript, kCreateConnections, seconds);
    const double serviceLevel = floor.Drive(kCreateConnections, seconds, [&]() -> asio::awaitable<void> {
      VeltraneApi::RequestScope scope(floor.services, {});
      Brastoke::Domains::Repositories::EntityInstances batch;
      // The batch is built and its payloads parsed inside the timed operation, because the HTTP
      // side also has to turn a body into instances. One operation is a whole batch, so 400 per
      // second means 40,000 instances.
      for (int i = 0; i < kBatch; ++i) {
        auto instance = std::make_shared<Brastoke::Domains::Entities::EntityInstance>();
        instance->EntityDefinition = bySlug;
        instance->Payload = Platform::Json::Parse(R"({"code":"code-floor","n":)" + std::to_string(i) + "}");
        batch.push_back(std::move(instance));
      }
      co_await scope.EntityInstanceService().CreateEntityInstancesAsync(batch);
    });
    createRatios.push_back(http.RequestsPerSecond / serviceLevel);
    std::printf(
        "create %d per request, %d connections, round %d: HTTP %.0f req/s (p99 %.2f ms), service %.0f/s, "
        "ratio %.2f\n",
        kBatch, kCreateConnections, round + 1, http.RequestsPerSecond, http.P99Milliseconds, serviceLevel,
        createRatios.back());
  }
  Report("create batches over HTTP / service alone", createRatios, kTarget);

  long sent = 0;
  long afterFirstTenth = 0;
  // Load comes in slices of two seconds, so the total can pass the goal by part of a slice. The
  // first reading falls on a slice's end too: at 30,000 requests a slice, the tenth of 1,000,000
  // is noticed at 120,000.
  while (sent < memoryRequests) {
    sent += RunWrk(port, "/api/v1/" + kSlug + "/get", readScript, kReadConnections, 2).Requests;
    if (afterFirstTenth == 0 && sent >= memoryRequests / 10)
      afterFirstTenth = ResidentKilobytes(service.Pid());
  }
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long atEnd = ResidentKilobytes(service.Pid());
  // Growth is measured from the reading after the first tenth, not from idle, so warming up does
  // not count: 50 MB rising to 54 MB is 8%, within the limit of 10%.
  const double growth = static_cast<double>(atEnd - afterFirstTenth) / afterFirstTenth;
  std::printf("idle resident memory after start: %.1f MB, target < 20 MB: %s\n", idle / 1024.0,
              idle < 20 * 1024 ? "met" : "MISSED");
  std::printf(
      "resident memory: after %ld requests %.1f MB, after %ld and 10 s %.1f MB, growth %.1f%%, "
      "limit %.0f%%: %s\n",
      memoryRequests / 10, afterFirstTenth / 1024.0, sent, atEnd / 1024.0, growth * 100,
      kMemoryGrowthLimit * 100, growth <= kMemoryGrowthLimit ? "met" : "MISSED");
  return 0;
}

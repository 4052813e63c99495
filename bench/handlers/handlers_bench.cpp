// The schema get handler against the schema service's GetAsync on the same page of stored schemas:
// what the handler adds (log line, mapping of the request, meta, response records) beside the read.
// Needs TEST_PG / TEST_PG_LIBPQ (scripts/pg-local env).
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "application/schema/queries/get_schemas/get_schemas_handler.hpp"
#include "application/services/schema_service.hpp"
#include "infrastructure/migration/migration.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/json/parser.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"
#include "support/run_async.hpp"
#include "support/test_database.hpp"

namespace {

namespace asio = boost::asio;
using Brastoke::Application::Schema::Queries::GetSchemas::GetSchemasHandler;
using Brastoke::Application::Schema::Queries::GetSchemas::GetSchemasQuery;
using Brastoke::Application::Services::SchemaService;
using Brastoke::Domains::Entities::Schema;
using Clock = std::chrono::steady_clock;

constexpr int kSchemas = 10;
constexpr int kRounds = 15;
constexpr int kBlock = 20;
constexpr auto kRoundTime = std::chrono::seconds(1);
constexpr double kFloorShare = 0.95;

/// A schema document of about 2 KB, like a master-data schema with a dozen typed properties.
std::string Document(int index) {
  std::string properties;
  for (int i = 0; i < 12; ++i) {
    if (i > 0) properties += ",";
    properties +=
        R"("field)" + std::to_string(i) +
        R"(":{"type":"string","maxLength":200,"pattern":"^[A-Z]{2}-[0-9]{4}$","description":"A property of the benchmark schema, long enough to look real"})";
  }
  return R"({"$id":"urn:bench:schema:)" + std::to_string(index) + R"(","type":"object","properties":{)" +
         properties + "}}";
}

GetSchemasQuery PageQuery() {
  GetSchemasQuery query;
  query.Meta.emplace();
  query.Meta->Pagination.emplace();
  query.Meta->Pagination->Limit = kSchemas;
  return query;
}

/// Time spent in `call` over `calls` calls, one after another.
template <typename Call>
asio::awaitable<Clock::duration> TimeOf(Call& call, int calls) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) co_await call();
  co_return Clock::now() - start;
}

struct Round {
  double HandlerMicroseconds;
  double ServiceMicroseconds;
  /// The handler's speed relative to the service's: time of the service over time of the handler.
  double Ratio() const { return ServiceMicroseconds / HandlerMicroseconds; }
};

/// One round: blocks of kBlock calls of each side in turn for kRoundTime, so that both see the same
/// load of the shared machine.
template <typename Handler, typename Service>
Round RunRound(asio::io_context& io, Handler& handler, Service& service) {
  Clock::duration handlerTime{};
  Clock::duration serviceTime{};
  long blocks = 0;
  Tests::RunAsync(io, [&]() -> asio::awaitable<void> {
    const auto start = Clock::now();
    while (Clock::now() - start < kRoundTime) {
      handlerTime += co_await TimeOf(handler, kBlock);
      serviceTime += co_await TimeOf(service, kBlock);
      ++blocks;
    }
  }());
  const double calls = static_cast<double>(blocks * kBlock);
  return {std::chrono::duration<double, std::micro>(handlerTime).count() / calls,
          std::chrono::duration<double, std::micro>(serviceTime).count() / calls};
}

}  // namespace

int main() {
  Tests::TestDatabase database("bench_handlers");
  auto migration = Brastoke::Infrastructure::Migrations::Migration(
                       database.ConnectionString(), Platform::Logging::LoggerPipeline::Silent())
                       .Start();
  if (!migration.Successful) {
    std::fprintf(stderr, "migration failed: %s\n", migration.ErrorMessage.c_str());
    return 1;
  }
  asio::io_context io;
  const Platform::Logging::Logger logger("Bench");
  Brastoke::Shared::Infrastructure::Database::MasterDbContext master(database.ConnectionString(), logger);
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext replica(database.ConnectionString(), logger);
  Brastoke::Infrastructure::Repositories::SchemaRepository repository(master, replica, logger);
  SchemaService service(repository, logger);
  GetSchemasHandler handler(service, logger);

  Brastoke::Domains::Repositories::Schemas schemas;
  for (int i = 0; i < kSchemas; ++i) {
    auto schema = std::make_shared<Schema>();
    schema->IsActive = true;
    schema->Definition = Platform::Json::Parse(Document(i));
    schemas.push_back(std::move(schema));
  }
  Tests::RunAsync(io, service.CreateSchemasAsync(schemas));

  const GetSchemasQuery query = PageQuery();
  auto viaHandler = [&]() -> asio::awaitable<void> {
    auto response = co_await handler.HandleAsync(query);
    if (response.Schemas->size() != kSchemas) throw std::runtime_error("handler read a short page");
  };
  auto viaService = [&]() -> asio::awaitable<void> {
    auto found =
        co_await service.GetAsync(Brastoke::Shared::Infrastructure::Extensions::ToGetMapper(query), false);
    if (found.size() != kSchemas) throw std::runtime_error("service read a short page");
  };
  RunRound(io, viaHandler, viaService);  // warms the pool and the prepared statements

  std::printf(
      "schema get: page of %d schemas of %zu bytes, one caller, %d rounds of alternating blocks of %d "
      "calls\n",
      kSchemas, Document(0).size(), kRounds, kBlock);
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const Round result = RunRound(io, viaHandler, viaService);
    ratios.push_back(result.Ratio());
    std::printf("round %2d: handler %6.1f us, service %6.1f us per call, ratio %.3f\n", round + 1,
                result.HandlerMicroseconds, result.ServiceMicroseconds, result.Ratio());
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("median ratio handler/service %.3f (target >= %.2f)\n", ratios[ratios.size() / 2], kFloorShare);
  return 0;
}

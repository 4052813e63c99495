/*
 * Times the typed JSON binding and writing of the HTTP layer against the plain document type on
 * equal content. Payload and Id generate deterministic data, from which CreateBody and GetResponse
 * each build one shared object that is kept for the whole program. Each typed benchmark has a
 * floor that parses or writes the same content as a Platform::Json value. The pairs are handed to
 * RunWithTargets by name, so a renamed benchmark function has to be renamed in main as well.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../shared/target_reporter.hpp"
#include "host/json/http_json.hpp"
#include "host/json/app_json_serializer_context.hpp"
#include "platform/json/json.hpp"

// Binding an entity-instance create body of 100 instances and writing a get response of 50, each
// against the document type reading or writing the same text.
namespace {

namespace Instance = Brastoke::Application::EntityInstance;

// Mixes the costly cases of JSON text: letters beyond ASCII, escaped quotes and line breaks, a
// nested object, a null. The escapes stand in raw strings, so they reach the parser as backslash
// sequences it must decode. Numbers vary with the index: Payload(15) has the amount 105.15.
std::string Payload(int i) {
  const std::string n = std::to_string(i);
  return R"({"name":"Müller & Söhne <GmbH> )" + n + R"(","city":"Zürich","code":"C-)" + n +
         R"(","amount":)" + std::to_string(i * 7 % 100000) + "." + std::to_string(i % 100) +
         R"(,"tags":["gold","früh","\"quoted\""],"score":)" + std::to_string(i % 1000) +
         R"(,"note":"line one\nline two\ttabbed","address":{"street":"Bahnhofstrasse 1","zip":"8001"},)" +
         R"("parent":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","version":"018f2a3b-0000-7000-8000-000000000001"},"active":true,"closed":null})";
}

// Pads the number to the twelve digits of the last group, so Id(7) ends in 000000000007. The
// number may have at most twelve digits, or the padding length would wrap around.
std::string Id(int i) {
  std::string digits = std::to_string(i);
  return "018f2a3b-0000-7000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

const std::string& CreateBody() {
  static const std::string body = [] {
    std::string text = R"({"entities":[)";
    for (int i = 0; i < 100; ++i) {
      if (i != 0) text += ',';
      text += R"({"id":")" + Id(i) + R"(","version":null,"payload":)" + Payload(i) + "}";
    }
    return text + "]}";
  }();
  return body;
}

const Instance::Queries::GetEntityInstances::GetEntityInstancesResponse& GetResponse() {
  static const auto response = [] {
    Instance::Queries::GetEntityInstances::GetEntityInstancesResponse made;
    auto& entities = made.Entities.emplace();
    for (int i = 0; i < 50; ++i) {
      auto& entity = entities.emplace_back();
      entity.Id = Platform::Uuid::ParseExact(Id(i));
      // The offset of 1000 keeps the versions apart from the ids, which run from 0 to 49.
      entity.Version = Platform::Uuid::ParseExact(Id(1000 + i));
      entity.Payload = std::make_shared<const Platform::Json::Value>(Platform::Json::Parse(Payload(i)));
      entity.CreatedAt = Platform::DateTime(2024, 5, 17, 10, 21, 33, Platform::DateTimeKind::Utc).AddTicks(1234567);
    }
    auto& pagination = made.Meta.emplace().Pagination.emplace();
    pagination.Limit = 100;
    // The cursors are taken after the loop because they name the last and the first entity of the
    // finished page.
    pagination.Cursor.emplace().Next = entities.back().Id;
    pagination.Cursor->Previous = entities.front().Id;
    return made;
  }();
  return response;
}

void BindCreateBody(benchmark::State& state) {
  using Command = Instance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
  for (auto _ : state) benchmark::DoNotOptimize(VeltraneApi::HttpJson::Bind<Command>(CreateBody()));
  // Total bytes over all iterations let the library print a throughput. The floor sets it from the
  // same body, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CreateBody().size()));
}
BENCHMARK(BindCreateBody)->Unit(benchmark::kMicrosecond);

void FloorParseCreateBody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::Parse(CreateBody()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * CreateBody().size()));
}
BENCHMARK(FloorParseCreateBody)->Unit(benchmark::kMicrosecond);

void WriteGetResponse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VeltraneApi::HttpJson::Write(GetResponse()));
}
BENCHMARK(WriteGetResponse)->Unit(benchmark::kMicrosecond);

void FloorWriteGetResponseDocument(benchmark::State& state) {
  // The document is parsed from the typed writer's own output, before the loop, so the floor times
  // nothing but writing that same content.
  const Platform::Json::Value document = Platform::Json::Parse(VeltraneApi::HttpJson::Write(GetResponse()));
  for (auto _ : state) benchmark::DoNotOptimize(Platform::Json::Write(document));
}
BENCHMARK(FloorWriteGetResponseDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Printing the sizes also builds both shared objects, so their construction is over before the
  // first benchmark starts.
  std::printf("create body %zu bytes, get response %zu bytes\n", CreateBody().size(),
              VeltraneApi::HttpJson::Write(GetResponse()).size());
  // Each at most a quarter slower than the document type doing the same text.
  return RunWithTargets(argc, argv,
                        {{"BindCreateBody", "FloorParseCreateBody", 0, 1.25},
                         {"WriteGetResponse", "FloorWriteGetResponseDocument", 0, 1.25}});
}

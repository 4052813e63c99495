/*
 * Times UUID operations and the extraction of key values from a payload, and beside them floors:
 * bare operations such as a clock read or a 36-byte copy that show what the machine needs at the
 * least. main ties a measured benchmark to its floor and to a limit in nanoseconds by name, so
 * renaming a function here means changing the table there. The direct lookups and the key
 * extraction share one parsed payload and read the same values from it, which makes their times
 * comparable.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "domains/entities/entity_instance.hpp"
#include "platform/json/json.hpp"
#include "platform/uuid/uuid.hpp"
#include "target_reporter.hpp"

namespace {

using Platform::Uuid;

void FloorSystemClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::system_clock::now());
}
BENCHMARK(FloorSystemClock);

void FloorCopy36Bytes(benchmark::State& state) {
  // 35 characters and the terminator fill the 36 bytes.
  char source[36] = "0f8fad5b-d9cb-469f-a165-70867728950";
  char target[36];
  for (auto _ : state) {
    // Makes the compiler treat source as possibly changed, so the copy cannot be moved out of the
    // loop.
    benchmark::DoNotOptimize(source);
    std::memcpy(target, source, sizeof target);
    benchmark::DoNotOptimize(target);
  }
}
BENCHMARK(FloorCopy36Bytes);

void UuidNewVersion7(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Uuid::NewVersion7());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(UuidNewVersion7);

void UuidParseExact(benchmark::State& state) {
  // Upper and lower case hex digits are mixed, so the measured loop parses both.
  const std::string text = "0F8FAD5B-d9cb-469f-a165-70867728950e";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(Uuid::ParseExact(text));
  }
}
BENCHMARK(UuidParseExact);

void UuidFormatTo(benchmark::State& state) {
  const Uuid uuid = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  char text[Uuid::kTextLength];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&uuid);
    uuid.FormatTo(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(UuidFormatTo);

// Has no entry in the table in main, so its time appears in the normal console output only.
void UuidToString(benchmark::State& state) {
  const Uuid uuid = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  for (auto _ : state) benchmark::DoNotOptimize(uuid.ToString());
}
BENCHMARK(UuidToString);

// About 1 KB: an order with a few scalar members, an address and five lines.
const Platform::Json::Value& Payload() {
  // Parsed once, on the first call. The benchmarks call Payload before their loops, so the parse
  // is not timed.
  static const Platform::Json::Value payload = Platform::Json::Parse(R"({
    "code": "ORD-2024-000123", "status": "confirmed", "priority": 3, "express": false,
    "customer": {"id": "4b1f0c2e-9d7a-4f55-8a11-2f6f4e0b9c01", "name": "Ada Lovelace",
                 "address": {"street": "12 Analytical Row", "city": "London", "zip": "NW1 6XE"}},
    "notes": "Leave the parcel with the neighbour if nobody answers the door bell.",
    "lines": [
      {"sku": "SKU-0001", "qty": 2, "price": 12.50, "description": "Brass gear, small"},
      {"sku": "SKU-0002", "qty": 1, "price": 99.90, "description": "Difference engine manual"},
      {"sku": "SKU-0003", "qty": 4, "price": 3.25, "description": "Punched cards, pack of 100"},
      {"sku": "SKU-0004", "qty": 1, "price": 45.00, "description": "Mahogany cabinet"},
      {"sku": "SKU-0005", "qty": 10, "price": 0.99, "description": "Steel pins"}
    ],
    "tags": ["priority", "fragile", "gift"], "createdBy": "web-shop", "channel": "online",
    "payment": {"method": "card", "reference": "PAY-7f3a9c21", "amount": 211.05, "currency": "GBP"},
    "shipping": {"carrier": "Royal Mail", "service": "Tracked 24"},
    "history": [{"at": "2024-03-05T10:20:30Z", "event": "created"},
                {"at": "2024-03-05T10:21:02Z", "event": "paid"}]
  })");
  return payload;
}

// With five lines in the payload these paths yield 1 + 1 + 5 + 1 = 8 values per iteration.
const std::string_view kKeyPaths[] = {"$.code", "$.customer.address.city", "$.lines[*].sku", "$.priority"};

// Reads the same eight values through fixed member names, without splitting paths or building
// result vectors.
void FloorDirectLookups(benchmark::State& state) {
  const auto& payload = Payload();
  for (auto _ : state) {
    benchmark::DoNotOptimize(payload["code"].AsString().size());
    benchmark::DoNotOptimize(payload["customer"]["address"]["city"].AsString().size());
    for (const auto& line : payload["lines"].AsArray())
      benchmark::DoNotOptimize(line["sku"].AsString().size());
    benchmark::DoNotOptimize(payload["priority"].AsNumber().ToDouble());
  }
}
BENCHMARK(FloorDirectLookups);

void GetEntityValuesFourKeys(benchmark::State& state) {
  using Brastoke::Domains::Entities::EntityInstance;
  const auto& payload = Payload();
  for (auto _ : state) {
    for (const auto path : kKeyPaths)
      benchmark::DoNotOptimize(EntityInstance::GetEntityValues(payload, path));
  }
  // Set after the loop, so that writing out the payload is not timed.
  state.counters["payload_bytes"] = static_cast<double>(Platform::Json::Write(payload).size());
}
BENCHMARK(GetEntityValuesFourKeys);

}  // namespace

int main(int argc, char** argv) {
  return RunWithTargets(argc, argv,
                        {{"UuidNewVersion7", "FloorSystemClock", 100.0},
                         {"UuidParseExact", "FloorCopy36Bytes", 50.0},
                         {"UuidFormatTo", "FloorCopy36Bytes", 50.0},
                         {"GetEntityValuesFourKeys", "FloorDirectLookups", 2000.0}});
}

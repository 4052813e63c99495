/*
 * Stress-tests the schema slot of a definition held through a pointer to const: two threads keep
 * replacing the schema while four read it. Whatever a reader sees that is neither of the two known
 * schemas is counted and fails the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "domains/entities/entity_definition.hpp"

namespace {

using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::Schema;

std::shared_ptr<const Schema> SchemaWithId(const char* definitionId) {
  auto schema = std::make_shared<Schema>();
  schema->Id = Platform::Uuid::NewVersion7();
  schema->DefinitionId = definitionId;
  return schema;
}

// Requests read a cached definition's schema while others set it: every read sees a whole schema.
TEST(SharedDefinition, ReadersSeeAWholeSchemaWhileWritersReplaceIt) {
  const auto first = SchemaWithId("urn:first");
  const auto second = SchemaWithId("urn:second");
  std::shared_ptr<const EntityDefinition> shared = [&] {
    auto definition = std::make_shared<EntityDefinition>();
    definition->Schema = first;
    return definition;
  }();
  std::atomic<bool> stop{false};
  std::atomic<long> torn{0};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 2; ++writer) {
    threads.emplace_back([&, writer] {
      // The writers alternate in opposite phase: at i = 0 writer 0 stores `first` and writer 1
      // stores `second`.
      for (int i = 0; i < 20'000; ++i) shared->Schema.Store((i + writer) % 2 == 0 ? first : second);
    });
  }
  for (int reader = 0; reader < 4; ++reader) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const auto seen = shared->Schema.Load();
        if (seen != first && seen != second) torn.fetch_add(1);
        // The reference stays valid after the slot is replaced, because `first` and `second` keep
        // both schemas alive.
        const auto& text = shared->Schema->DefinitionId;
        if (text != "urn:first" && text != "urn:second") torn.fetch_add(1);
      }
    });
  }
  // The writers sit at indexes 0 and 1 and end by themselves. The readers loop until `stop` is
  // set, so joining one before that would hang.
  threads[0].join();
  threads[1].join();
  stop = true;
  for (std::size_t i = 2; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace

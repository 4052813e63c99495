/*
 * Pins down the ownership rules of the domain objects: what a new one holds, and who sees a schema
 * when it is replaced inside a shared definition. Replacing goes through a pointer to const, so
 * holders of a read-only definition still observe the change.
 */
#include <gtest/gtest.h>

#include "domains/entities/entity_definition.hpp"
#include "domains/entities/entity_instance.hpp"

namespace {

using namespace Brastoke::Domains::Entities;

TEST(Entities, NewObjectsStartEmptyButNeverWithAbsentLists) {
  const EntityDefinition definition;
  EXPECT_TRUE(definition.Keys.empty());
  EXPECT_TRUE(definition.Filters.empty());
  EXPECT_TRUE(definition.References.empty());
  EXPECT_TRUE(definition.Id.IsEmpty());
  EXPECT_EQ(definition.CreatedAt, Platform::DateTime::MinValue());
  EXPECT_FALSE(definition.UpdatedAt.has_value());
  EXPECT_FALSE(definition.Schema);

  const EntityInstance instance;
  EXPECT_TRUE(instance.Payload.IsUndefined());
  EXPECT_TRUE(instance.Version.IsEmpty());
}

TEST(Entities, ASharedDefinitionShowsItsReplacedSchemaToEveryHolderAndReferencesOwnNothing) {
  auto first = std::make_shared<Schema>();
  first->DefinitionId = "https://example.com/first";
  auto definition = std::make_shared<EntityDefinition>();
  definition->Schema = first;
  std::shared_ptr<const EntityDefinition> shared = definition;
  EntityInstance instance;
  instance.EntityDefinition = shared;

  // Load hands out an owning pointer, so the first schema survives for this reader after the slot
  // has moved on.
  const auto held = shared->Schema.Load();
  auto second = std::make_shared<Schema>();
  second->DefinitionId = "https://example.com/second";
  shared->Schema.Store(second);
  EXPECT_EQ(instance.EntityDefinition->Schema->DefinitionId, "https://example.com/second");
  EXPECT_EQ(held->DefinitionId, "https://example.com/first") << "a reader keeps the schema it loaded";

  // The copy is made while the slot holds `second`; putting `first` back into the original must
  // not reach it.
  const EntityDefinition copy = *shared;
  shared->Schema.Store(first);
  EXPECT_EQ(copy.Schema.Load(), second) << "a copy has a slot of its own";

  EntityReference reference;
  reference.EntityDefinitionId = definition->Id;
  reference.EntityDefinition = shared.get();
  definition->References.push_back(reference);
  // The three owners are `definition`, `shared` and `instance.EntityDefinition`. The reference
  // stores a raw pointer; an owning one would form a cycle, and the definition would never be
  // freed.
  EXPECT_EQ(shared.use_count(), 3) << "a self-reference adds no owner";
}

}  // namespace

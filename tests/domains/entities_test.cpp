/*
 * Checks the state in which a new EntityDefinition and EntityInstance start, and that instances
 * and references point to a definition instead of holding a copy of it.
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
  // Unlike the lists, the schema is a pointer and starts null, so it must be set before use.
  EXPECT_EQ(definition.Schema, nullptr);

  const EntityInstance instance;
  EXPECT_TRUE(instance.Payload.IsUndefined());
  EXPECT_TRUE(instance.Version.IsEmpty());
}

TEST(Entities, DefinitionsAreSharedObjects) {
  auto definition = std::make_shared<EntityDefinition>();
  definition->Schema = std::make_shared<Schema>();
  EntityInstance instance;
  instance.EntityDefinition = definition;
  EntityReference reference;
  reference.EntityDefinition = definition;
  // Changed only after both holders were assigned, so seeing the new text through the instance
  // proves that nothing was copied.
  definition->Schema->DefinitionId = "https://example.com/item";
  EXPECT_EQ(instance.EntityDefinition->Schema->DefinitionId, "https://example.com/item");
  EXPECT_EQ(reference.EntityDefinition.get(), instance.EntityDefinition.get());
}

}  // namespace

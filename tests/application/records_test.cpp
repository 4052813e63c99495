#include <gtest/gtest.h>

#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query.hpp"
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command.hpp"
#include "application/entity_instance/queries/export_master_datas/export_master_datas_query.hpp"
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query.hpp"
#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command.hpp"
#include "application/schema/queries/get_schemas/get_schemas_query.hpp"

namespace {

using Brastoke::Application::EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand;
using Brastoke::Application::EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand;
using Brastoke::Application::EntityInstance::Queries::GetEntityInstances::GetEntityInstancesQuery;

TEST(Records, InstanceCommandsStartWithAnEmptyListNotAnAbsentOne) {
  ASSERT_TRUE(CreateEntityInstancesCommand{}.Entities.has_value());
  EXPECT_TRUE(CreateEntityInstancesCommand{}.Entities->empty());
  ASSERT_TRUE(UpdateEntityInstancesCommand{}.Entities.has_value());
  EXPECT_TRUE(UpdateEntityInstancesCommand{}.Entities->empty());
}

TEST(Records, TheSlugTakesPartInEquality) {
  CreateEntityInstancesCommand first{.Slug = "orders"};
  CreateEntityInstancesCommand second{.Slug = "customers"};
  EXPECT_NE(first, second);
  second.Slug = "orders";
  EXPECT_EQ(first, second);

  GetEntityInstancesQuery query;
  query.Slug = "orders";
  GetEntityInstancesQuery other = query;
  other.Slug = "customers";
  EXPECT_NE(query, other);
}

TEST(Records, GetResponsesReportSuccess) {
  EXPECT_TRUE(Brastoke::Application::Schema::Queries::GetSchemas::GetSchemasResponse{}.Success);
  EXPECT_TRUE(
      Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse{}
          .Success);
  EXPECT_TRUE(Brastoke::Application::EntityInstance::Queries::GetEntityInstances::GetEntityInstancesResponse{}
                  .Success);
}

}  // namespace

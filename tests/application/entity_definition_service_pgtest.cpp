#include "application/services/entity_definition_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "application/service_fixture.hpp"
#include "platform/errors/exceptions.hpp"

namespace {

using Brastoke::Domains::Entities::EntityReference;
using Platform::Logging::LogLevel;
using testing::ElementsAre;

constexpr const char* kDocument = R"({"$id":"urn:things","type":"object","properties":{
  "code":{"type":"string"},"tags":{"type":"array","items":{"type":"string"}},
  "ids":{"type":"array","items":{"type":"string","format":"uuid"}},
  "ulid":{"type":"string","format":"ulid"},"a":{"type":"object","properties":{"x":{"type":"integer"}}}}})";

class EntityDefinitionServiceTest : public Tests::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    schema_ = CreateSchema(kDocument);
  }

  StoredDefinitions Read(std::optional<GetRequest> request = std::nullopt) {
    return Run(definitionService_.GetAsync(std::move(request)));
  }

  static GetRequest ByName(const std::string& name) {
    Filter filter;
    filter.Field = "name";
    filter.Operator = Brastoke::Shared::Domains::Entities::ComparationOperator::EQ;
    filter.Value = name;
    return GetRequest(std::move(filter));
  }

  std::string Tables() {
    return Query("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename LIKE 'entity\\_%' "
                 "AND tablename NOT LIKE 'entity\\_definition%'");
  }

  std::shared_ptr<Schema> schema_;
};

TEST_F(EntityDefinitionServiceTest, CreateGivesNewIdsBindsTheStoredSchemaAndMakesTheTables) {
  const auto givenId = Platform::Uuid::NewVersion7();
  auto fresh = MakeDefinition("Fresh", nullptr, {EntityKey{"Code", {"$.code"}, true}});
  fresh->Id = {};
  auto request = std::make_shared<Schema>();
  request->Id = schema_->Id;  // a request carries the schema's id alone
  fresh->Schema = request;
  auto given = MakeDefinition("Given", request);
  given->Id = givenId;

  auto created = Run(definitionService_.CreateEntityDefinitionsAsync({fresh, given}));
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->Id.ToString()[14], '7');
  EXPECT_EQ(created[1]->Id, givenId);
  EXPECT_EQ(created[0]->Schema->DefinitionId, "urn:things") << "the whole stored schema";
  EXPECT_TRUE(created[0]->Schema->Definition.IsObject());
  EXPECT_EQ(Tables(), "4");
  EXPECT_THAT(sink_->Messages(LogLevel::Information), testing::Contains("CreateEntitiesDefinitionAsync"));
}

TEST_F(EntityDefinitionServiceTest, AnUnknownSchemaFailsBeforeAnythingIsStored) {
  auto unknown = std::make_shared<Schema>();
  unknown->Id = Platform::Uuid::NewVersion7();
  EXPECT_THROW(Run(definitionService_.CreateEntityDefinitionsAsync({MakeDefinition("Orphan", unknown)})),
               Platform::InvalidOperationException);
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "0");
}

TEST_F(EntityDefinitionServiceTest, KeyNamesThatCannotBeSqlNamesFailCreateAndUpdateBeforeAnyRead) {
  auto definition = MakeDefinition("Bad", schema_,
                                   {EntityKey{"Co de", {"$.code"}, false}, EntityKey{"Code", {"$.a.x-y", "$.tags[*]"}, false},
                                    EntityKey{"", {"$.lines[*].sku;"}, false}});
  const auto expected = ElementsAre("Key name 'Co de' of entity definition 'Bad' must consist of letters, digits and underscores only.",
                                    "Key path '$.a.x-y' of key 'Code' must end in a name of letters, digits and underscores only.",
                                    "Key name '' of entity definition 'Bad' must consist of letters, digits and underscores only.",
                                    "Key path '$.lines[*].sku;' of key '' must end in a name of letters, digits and underscores only.");
  EXPECT_THAT(BusinessMessages([&] { Run(definitionService_.CreateEntityDefinitionsAsync({definition})); }), expected);
  EXPECT_THAT(BusinessMessages([&] { Run(definitionService_.UpdateEntityDefinitionsAsync({definition})); }), expected);
  EXPECT_THAT(sink_->Messages(LogLevel::Information), testing::Not(testing::Contains("Retrieving schema by id")));
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "0");
}

// The definition rows are committed before the tables are made and can never be removed, so what the
// table statements would refuse is refused before anything is written.
TEST_F(EntityDefinitionServiceTest, KeysTheTablesCannotHoldAreRefusedBeforeTheDefinitionIsStored) {
  const std::string longName(30, 'k');
  struct Case {
    const char* name;
    std::vector<EntityKey> keys;
    std::string business;  // the business error's text, or empty for the table step's own error
  } cases[] = {
      {"ulid", {EntityKey{"Id", {"$.ulid"}, false}}, ""},
      {"missing path", {EntityKey{"Gone", {"$.gone"}, false}}, ""},
      {"no path", {EntityKey{"Empty", {}, false}}, "Key 'Empty' has no property path."},
      {"unique array", {EntityKey{"Tags", {"$.tags[*]"}, true}},
       "Key 'Tags' cannot be unique: its first path steps into an array."},
      {"array then scalar", {EntityKey{"Mixed", {"$.tags[*]", "$.code"}, false}},
       "Key 'Mixed' steps into an array with its first path, so each of its paths must."},
      {"same column", {EntityKey{"X", {"$.a.x", "$.x"}, false}},
       "Key 'X' gives the column 'key_x_x', which another key path already gives."},
      {"same index folded", {EntityKey{"Code", {"$.code"}, false}, EntityKey{"CODE", {"$.tags[*]"}, false}},
       ""},
      {"same index cut at 63 bytes", {EntityKey{longName + "A", {"$.code"}, false}, EntityKey{longName + "B", {"$.a.x"}, false}},
       ""},
  };
  for (const auto& c : cases) {
    auto definition = MakeDefinition(c.name, schema_, c.keys);
    try {
      Run(definitionService_.CreateEntityDefinitionsAsync({definition}));
      ADD_FAILURE() << c.name << ": stored";
    } catch (const Brastoke::Shared::Infrastructure::Exceptions::BusinessException& error) {
      ASSERT_EQ(error.Error().Details.size(), 1u) << c.name;
      const auto& message = error.Error().Details[0].Message;
      if (c.business.empty()) {
        EXPECT_THAT(message, testing::HasSubstr("gives the index")) << c.name;
      } else {
        EXPECT_EQ(message, c.business) << c.name;
      }
    } catch (const Platform::NotSupportedException& error) {
      EXPECT_STREQ(error.what(), "Type 'Ulid' is not supported.") << c.name;
    } catch (const Platform::KeyNotFoundException&) {
      EXPECT_STREQ(c.name, "missing path");
    }
    EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "0") << c.name;
  }
  auto arrays = CreateDefinition("Arrays", schema_, {EntityKey{"Many", {"$.tags[*]", "$.ids[*]"}, false}});
  EXPECT_EQ(Tables(), "2") << "a key over two array paths is one GIN index";
}

TEST_F(EntityDefinitionServiceTest, AReadCompletesSchemasAndReferencesToAnyDepth) {
  auto leaf = CreateDefinition("Leaf", schema_, {EntityKey{"Code", {"$.code"}, false}});
  auto middle = CreateDefinition("Middle", schema_, {}, {{leaf->Id, "$.leaf"}});
  auto top = CreateDefinition("Top", schema_, {}, {{middle->Id, "$.middle"}, {leaf->Id, "$.leaf"}});

  auto read = Read(ByName("Top"));
  ASSERT_EQ(read.size(), 1u);
  auto references = read[0]->References;
  ASSERT_EQ(references.size(), 2u);
  std::sort(references.begin(), references.end(), [](const auto& a, const auto& b) { return a.PropertyPath > b.PropertyPath; });
  const auto* readMiddle = references[0].EntityDefinition;
  ASSERT_NE(readMiddle, nullptr);
  EXPECT_EQ(readMiddle->Name, "Middle");
  EXPECT_EQ(readMiddle->Schema->DefinitionId, "urn:things");
  ASSERT_EQ(readMiddle->References.size(), 1u);
  const auto* readLeaf = readMiddle->References[0].EntityDefinition;
  ASSERT_NE(readLeaf, nullptr);
  EXPECT_EQ(readLeaf->Slug, "Leaf-slug");
  EXPECT_EQ(readLeaf->Keys.size(), 1u);
  EXPECT_TRUE(readLeaf->Schema->Definition.IsObject());
  EXPECT_EQ(references[1].EntityDefinition->Name, "Leaf");
  EXPECT_EQ(references[1].PropertyPath, "$.leaf");

  std::shared_ptr<Tests::CaptureSink> sink;
  Brastoke::Application::Services::EntityDefinitionService quiet(
      definitions_, schemaService_, Tests::CaptureLogger(sink, LogLevel::Information));
  Run(quiet.GetAsync(ByName("Leaf")));
  const auto messages = sink->Messages(LogLevel::Information);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("GetAsync")), 1)
      << "a definition without references needs no inner read";
}

TEST_F(EntityDefinitionServiceTest, CyclesOfReferencesEndAndOwnNothing) {
  auto self = MakeDefinition("Self", schema_);
  self->References.push_back([&] {
    EntityReference reference;
    reference.EntityDefinitionId = self->Id;
    reference.PropertyPath = "$.parent";
    return reference;
  }());
  auto first = MakeDefinition("First", schema_);
  auto second = MakeDefinition("Second", schema_);
  for (auto [from, to] : {std::pair{first, second}, std::pair{second, first}}) {
    EntityReference reference;
    reference.EntityDefinitionId = to->Id;
    reference.PropertyPath = "$.other";
    from->References.push_back(reference);
  }
  Run(definitionService_.CreateEntityDefinitionsAsync({self, first, second}));

  std::weak_ptr<const EntityDefinition> watched;
  {
    auto read = Read();
    ASSERT_EQ(read.size(), 3u);
    for (const auto& definition : read) {
      ASSERT_EQ(definition->References.size(), 1u);
      const auto* other = definition->References[0].EntityDefinition;
      if (definition->Name == "Self") {
        EXPECT_EQ(other, definition.get());
      } else {
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->References[0].EntityDefinition, definition.get()) << "back to the definition being read";
      }
    }
    watched = read[0];
  }
  EXPECT_TRUE(watched.expired()) << "a cycle of definitions keeps nothing alive";
}

TEST_F(EntityDefinitionServiceTest, UpdateBindsTheStoredSchemaAndAnUnknownFieldFailsTheRead) {
  auto stored = CreateDefinition("Before", schema_);
  auto changed = MakeDefinition("After", schema_);
  changed->Id = stored->Id;
  auto request = std::make_shared<Schema>();
  request->Id = schema_->Id;
  changed->Schema = request;
  auto updated = Run(definitionService_.UpdateEntityDefinitionsAsync({changed}));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]->Schema->DefinitionId, "urn:things");
  EXPECT_EQ(Read(ByName("After")).size(), 1u);

  Filter unknown;
  unknown.Field = "keys";
  unknown.Value = std::string("x");
  EXPECT_THROW(Read(GetRequest(unknown)), Platform::ArgumentException);
}

}  // namespace

/*
 * Runs the schema repository against a real PostgreSQL database and checks how schemas are
 * created, updated, filtered and paged. Tests mostly write and read back through the repository,
 * and use the raw Query helper to count rows or to plant one without it. The schema objects passed
 * in matter too, since the repository writes the database's times back into them. The expected
 * counts rely on the fixture having emptied the tables first.
 */
#include "infrastructure/repositories/schema_repository.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "infrastructure/repository_fixture.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"
#include "platform/pg/postgres_exception.hpp"

namespace {

using namespace Brastoke::Shared::Domains::Entities;
using Platform::Json::Value;

FieldType DefinitionIdField() { return {"definition_id", "definition_id", PropertyType::String, false}; }

// Leaves Meta unset, so the request has no order or paging until the caller adds them.
Get<Platform::Uuid> ByDefinitionId(std::string value, ComparationOperator comparation = ComparationOperator::EQ) {
  Filter filter;
  filter.Field = "definition_id";
  filter.FieldType = DefinitionIdField();
  filter.Operator = comparation;
  filter.Value = Value(std::move(value));
  return Get<Platform::Uuid>(std::move(filter));
}

class SchemaRepositoryTest : public Tests::RepositoryTest {
 protected:
  // Both contexts of the fixture point at one database, so useMainDatabase does not change which
  // rows are found here; the replica test builds a repository of its own.
  Brastoke::Domains::Repositories::StoredSchemas Read(const Get<Platform::Uuid>& request, bool useMainDatabase = true) {
    return Run(schemas_.GetAsync(request, useMainDatabase));
  }
};

TEST_F(SchemaRepositoryTest, CreateSetsTheDatabaseCreationTimeOnEveryGivenSchemaAndNothingElse) {
  auto first = MakeSchema("urn:create:first", R"({"type":"object"})");
  auto second = MakeSchema("https://example.com/schemas/second", R"({"type":"string"})");
  Run(schemas_.CreateSchemasAsync({first, second}));

  // A default request has no filter and returns all rows. The test does not rely on their order,
  // hence the search by Id.
  auto read = Read({});
  ASSERT_EQ(read.size(), 2u);
  for (const auto& schema : {first, second}) {
    auto stored = std::find_if(read.begin(), read.end(), [&](const auto& item) { return item->Id == schema->Id; });
    ASSERT_NE(stored, read.end()) << schema->DefinitionId;
    EXPECT_EQ(schema->CreatedAt, (*stored)->CreatedAt);
    EXPECT_GT(schema->CreatedAt, Platform::DateTime::MinValue());
    EXPECT_FALSE(schema->UpdatedAt);
  }
  EXPECT_EQ(first->DefinitionId, "urn:create:first");
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "2");
}

TEST_F(SchemaRepositoryTest, UpdateRewritesExistingRowsSetsUpdatedAtAndIgnoresMissingOnes) {
  auto stored = MakeSchema("urn:update:stored", R"({"type":"object"})");
  Run(schemas_.CreateSchemasAsync({stored}));
  const auto createdAt = stored->CreatedAt;

  stored->DefinitionId = "urn:update:renamed";
  stored->DefinitionVersion = "2";
  stored->IsActive = false;
  stored->Definition = Platform::Json::Parse(R"({"type":"integer"})");
  auto missing = MakeSchema("urn:update:missing", "{}");
  // The missing schema goes first, which also shows that an id without a row does not keep the
  // next one from being updated.
  Run(schemas_.UpdateSchemasAsync({missing, stored}));

  ASSERT_TRUE(stored->UpdatedAt);
  EXPECT_GE(*stored->UpdatedAt, createdAt);
  EXPECT_EQ(stored->CreatedAt, createdAt);
  // No row is inserted for it either: the object keeps UpdatedAt empty and the count stays at 1.
  EXPECT_FALSE(missing->UpdatedAt);
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "1");

  auto read = Read(ByDefinitionId("urn:update:renamed"));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Id, stored->Id);
  EXPECT_EQ(read[0]->DefinitionVersion, "2");
  EXPECT_FALSE(read[0]->IsActive);
  EXPECT_EQ(Platform::Json::Write(read[0]->Definition), R"({"type":"integer"})");
  EXPECT_EQ(read[0]->CreatedAt, createdAt);
  EXPECT_EQ(read[0]->UpdatedAt, stored->UpdatedAt);
}

TEST_F(SchemaRepositoryTest, ReadFiltersOrdersAndPagesWithTheCursor) {
  std::vector<std::shared_ptr<Schema>> schemas;
  for (const char* id : {"urn:page:a", "urn:page:b", "urn:page:c", "urn:other:d"}) {
    schemas.push_back(MakeSchema(id, "{}"));
  }
  Run(schemas_.CreateSchemasAsync({schemas.begin(), schemas.end()}));
  // Drops urn:other:d, which the filter excludes; after the sort it could stand anywhere.
  schemas.pop_back();
  // Fixed-width hex text sorts like the bytes of the ids, so the positions below hold whatever
  // order the ids were generated in.
  std::sort(schemas.begin(), schemas.end(),
            [](const auto& a, const auto& b) { return a->Id.ToString() < b->Id.ToString(); });

  auto request = ByDefinitionId("urn:page", ComparationOperator::CONTAINS);
  // meta and pagination refer into request, so changing them later changes the second read.
  auto& meta = request.Meta.emplace();
  meta.OrderBies.emplace().push_back(OrderBy{"schema_id", FieldType{"schema_id", "schema_id", PropertyType::Guid},
                                             OrderByDirection::DESC});
  auto& pagination = meta.Pagination.emplace();
  pagination.Limit = 1;
  pagination.Direction = PaginationDirection::PREV;
  pagination.Cursor = schemas[2]->Id;

  // PREV takes ids below the cursor and DESC sorts them: below schemas[2] lie [1] and [0], and a
  // limit of 1 keeps [1], the one nearest the cursor.
  auto page = Read(request);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0]->Id, schemas[1]->Id);

  // NEXT takes ids above the cursor, here [1] and [2], and still returns them in descending order.
  // The direction therefore compares ids and does not follow the requested sort order.
  pagination.Limit = 50;
  pagination.Direction = PaginationDirection::NEXT;
  pagination.Cursor = schemas[0]->Id;
  std::vector<std::string> after;
  for (const auto& schema : Read(request)) after.push_back(schema->DefinitionId);
  EXPECT_EQ(after, (std::vector<std::string>{schemas[2]->DefinitionId, schemas[1]->DefinitionId}));
}

TEST_F(SchemaRepositoryTest, AStoredDefinitionIdThatIsNoAbsoluteUriFailsTheRead) {
  // Planted with SQL so that the text reaches the table as it is. One such row fails the whole
  // unfiltered read rather than being left out of the result.
  Query("INSERT INTO schema (schema_id, definition_id, definition_version, definition, is_active) VALUES "
        "('" + Platform::Uuid::NewVersion7().ToString() + "', 'relative/path', '1', '{}', true)");
  EXPECT_THROW(Read({}), Platform::FormatException);
}

TEST_F(SchemaRepositoryTest, IdentifiersWithFragmentsAndLooseCharactersAreStoredCanonicallyAndReadBack) {
  // Each pair is the given text and the stored one. A space becomes %20 and a percent sign that
  // starts no escape becomes %25, while fragments and the non-ASCII host stay as written.
  const std::pair<const char*, const char*> identifiers[] = {
      {"http://json-schema.org/draft-07/schema#", "http://json-schema.org/draft-07/schema#"},
      {"https://example.com/order.json#/definitions/x", "https://example.com/order.json#/definitions/x"},
      {"https://bücher.example/schema", "https://bücher.example/schema"},
      {"urn:example:order line", "urn:example:order%20line"},
      {"https://example.com/100%", "https://example.com/100%25"},
  };
  std::vector<std::shared_ptr<Schema>> schemas;
  for (const auto& [text, canonical] : identifiers) schemas.push_back(MakeSchema(text, "{}"));
  Run(schemas_.CreateSchemasAsync({schemas.begin(), schemas.end()}));

  auto read = Read({});
  ASSERT_EQ(read.size(), schemas.size());
  for (std::size_t i = 0; i < schemas.size(); ++i) {
    auto stored = std::find_if(read.begin(), read.end(), [&](const auto& item) { return item->Id == schemas[i]->Id; });
    ASSERT_NE(stored, read.end()) << identifiers[i].first;
    EXPECT_EQ((*stored)->DefinitionId, identifiers[i].second);
    EXPECT_EQ(Read(ByDefinitionId(identifiers[i].second)).size(), 1u) << identifiers[i].second;
  }
}

TEST_F(SchemaRepositoryTest, AFilterValueHoldingUPlus0000IsRefusedInsteadOfMatchingAnotherRow) {
  Run(schemas_.CreateSchemasAsync({MakeSchema("urn:zeta", "{}")}));
  // The length of 10 covers the 8 characters of "urn:zeta", the NUL and the x; without it the
  // string would end at the NUL. A value cut there would equal the stored id and find that row.
  EXPECT_THROW(Read(ByDefinitionId(std::string("urn:zeta\0x", 10))), Platform::ArgumentException);
}

TEST_F(SchemaRepositoryTest, WritesOfOneCallCommitTogetherOrNotAtAll) {
  auto kept = MakeSchema("urn:dup:kept", "{}");
  Run(schemas_.CreateSchemasAsync({kept}));
  auto fresh = MakeSchema("urn:dup:fresh", "{}");
  auto duplicate = MakeSchema("urn:dup:again", "{}");
  // Only the id clashes, and fresh stands before the duplicate, so its absence afterwards shows
  // that the earlier write was undone.
  duplicate->Id = kept->Id;
  EXPECT_THROW(Run(schemas_.CreateSchemasAsync({fresh, duplicate})), Platform::Pg::PostgresException);
  EXPECT_EQ(Query("SELECT string_agg(definition_id, ',') FROM schema"), "urn:dup:kept");
}

TEST_F(SchemaRepositoryTest, TheReplicaFlagChoosesTheDatabase) {
  Tests::MigratedDatabase replicaDatabase("repos_replica");
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext replica{
      replicaDatabase.ConnectionString(), Platform::Logging::Logger("Tests")};
  Brastoke::Infrastructure::Repositories::SchemaRepository repository(master_, replica, logger_);

  // Each database gets a row the other lacks, so the name found tells which one was read.
  Run(repository.CreateSchemasAsync({MakeSchema("urn:replica:main", "{}")}));
  replicaDatabase.Query("INSERT INTO schema (schema_id, definition_id, definition_version, definition, is_active) "
                        "VALUES ('" + Platform::Uuid::NewVersion7().ToString() + "', 'urn:replica:copy', '1', '{}', true)");

  auto names = [&](bool useMainDatabase) {
    std::vector<std::string> found;
    for (const auto& schema : Run(repository.GetAsync({}, useMainDatabase))) found.push_back(schema->DefinitionId);
    return found;
  };
  EXPECT_EQ(names(true), std::vector<std::string>{"urn:replica:main"});
  EXPECT_EQ(names(false), std::vector<std::string>{"urn:replica:copy"});
}

TEST_F(SchemaRepositoryTest, SqlMetacharactersInValuesTravelAsParametersAndComeBackIntact) {
  // Quotes, semicolons and placeholders that a URI may carry.
  const std::string hostile = "urn:x:'));DROP%20TABLE%20schema;--$1@definition_id1'";
  auto schema = MakeSchema(hostile, R"({"title":"'; DELETE FROM schema; --","$comment":"@schema_id"})");
  schema->DefinitionVersion = "';--";
  Run(schemas_.CreateSchemasAsync({schema}));

  for (auto comparation : {ComparationOperator::EQ, ComparationOperator::CONTAINS, ComparationOperator::ICONTAINS}) {
    auto read = Read(ByDefinitionId(hostile, comparation));
    ASSERT_EQ(read.size(), 1u) << static_cast<int>(comparation);
    EXPECT_EQ(read[0]->DefinitionId, hostile);
    EXPECT_EQ(read[0]->DefinitionVersion, "';--");
    EXPECT_EQ(read[0]->Definition["title"].AsString(), "'; DELETE FROM schema; --");
  }
  // Compared as plain text, this value equals no stored id; spliced into the SQL, it could match
  // every row.
  EXPECT_TRUE(Read(ByDefinitionId("' OR '1'='1")).empty());

  schema->DefinitionId = hostile + "'";
  Run(schemas_.UpdateSchemasAsync({schema}));
  EXPECT_EQ(Read(ByDefinitionId(hostile + "'")).size(), 1u);

  auto hostileField = ByDefinitionId("x");
  // A field name cannot be sent as a parameter, so an unknown one has to be refused. FieldType
  // stays valid, which leaves Field as the cause.
  hostileField.Query.Filter->Field = "definition_id = definition_id OR 1=1 --";
  EXPECT_THROW(Read(hostileField), Platform::ArgumentException);
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "1");
}

}  // namespace

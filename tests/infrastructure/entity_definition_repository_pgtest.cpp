/*
 * Runs the entity definition repository against a PostgreSQL database and checks both what its
 * calls return and what the rows and the catalog hold afterwards. The fixture stores one schema
 * before each test; a test then builds definitions on it in memory, hands them to the create,
 * update or table-creating call, and compares the outcome with a repository read or with SQL sent
 * straight to the database. Small helpers fold tables, columns, constraints and indexes into one
 * ordered string, so a single comparison covers a whole table. Rows pile up within a test, so
 * later counts depend on the calls before them.
 */
#include "infrastructure/repositories/entity_definition_repository.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "infrastructure/repository_fixture.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/pg/postgres_exception.hpp"

namespace {

using namespace Brastoke::Shared::Domains::Entities;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityFilter;
using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Entities::EntityReference;

// The property types decide the column types of the key tables, hence one property per type under
// test. "a" and "b" both hold an "x" so that two different paths can end in the same column name,
// and "ulid" has a format for which no column can be made.
constexpr const char* kDocument = R"({"type":"object","properties":{
  "code":{"type":"string"},
  "tags":{"type":"array","items":{"type":"string"}},
  "ulid":{"type":"string","format":"ulid"},
  "a":{"type":"object","properties":{"x":{"type":"integer"}}},
  "b":{"type":"object","properties":{"x":{"type":"integer"}}},
  "when":{"type":"string","format":"date-time"},
  "day":{"type":"string","format":"date"},
  "ref":{"type":"string","format":"uuid"},
  "price":{"type":"number"},
  "flag":{"type":"boolean"}}})";

// Requests name the field "id" while the column is entity_definition_id; the last value says that
// the column is no array.
FieldType IdField() { return {"id", "entity_definition_id", PropertyType::Guid, false}; }

class EntityDefinitionRepositoryTest : public Tests::RepositoryTest {
 protected:
  // The base set-up comes first because StoreSchema belongs to the base fixture and works on what
  // it prepared.
  void SetUp() override {
    RepositoryTest::SetUp();
    schema_ = StoreSchema(kDocument);
  }

  // Without an argument the request has no filter, order or page, so the result covers each stored
  // definition but in no promised order.
  std::vector<EntityDefinition> Read(const Get<Platform::Uuid>& request = {}) {
    return Run(definitions_.GetAsync(request));
  }

  // Lists only the tables generated for definitions. The backslash makes the underscore literal,
  // since a bare one in LIKE matches any character; the second pattern leaves out
  // entity_definition and entity_definition_reference. string_agg over no rows gives NULL, which
  // coalesce turns into "", the value that means no table.
  std::string Tables() {
    return Query("SELECT coalesce(string_agg(table_name, ',' ORDER BY table_name), '') FROM information_schema.tables "
                 "WHERE table_schema = 'public' AND table_name LIKE 'entity\\_%' AND table_name NOT LIKE "
                 "'entity\\_definition%'");
  }

  // Reads pg_attribute in attnum order, so the string shows the columns in the order they were
  // created. System columns have negative numbers and are left out. The cast to regclass raises an
  // error for a table that does not exist, so a missing table is not mistaken for one without
  // columns.
  std::string Columns(const std::string& table) {
    return Query("SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod) || CASE WHEN attnotnull THEN "
                 "' NOT NULL' ELSE '' END, ', ' ORDER BY attnum) FROM pg_attribute WHERE attrelid = '" + table +
                 "'::regclass AND attnum > 0 AND NOT attisdropped");
  }

  // Sorted by constraint name, which puts the "fk_" entries before the "pk_" one in the expected
  // strings.
  std::string Constraints(const std::string& table) {
    return Query("SELECT string_agg(conname || ' ' || pg_get_constraintdef(oid), '; ' ORDER BY conname) FROM "
                 "pg_constraint WHERE conrelid = '" + table + "'::regclass");
  }

  // pg_indexes also lists the index behind a primary key, so the expected strings must contain a
  // "pk_" entry too.
  std::string Indexes(const std::string& table) {
    return Query("SELECT string_agg(indexdef, '; ' ORDER BY indexname) FROM pg_indexes WHERE tablename = '" + table +
                 "'");
  }

  // Orders by identifier and sets only the limit. A test that pages on from a row adds the cursor
  // and the direction itself.
  static Get<Platform::Uuid> Page(int limit, OrderByDirection direction) {
    Get<Platform::Uuid> request;
    auto& meta = request.Meta.emplace();
    meta.OrderBies.emplace().push_back(OrderBy{"id", IdField(), direction});
    meta.Pagination.emplace().Limit = limit;
    return request;
  }

  // Shared by the definitions of a test, so pointer comparison can tell whether a result still
  // carries the same schema object.
  std::shared_ptr<Schema> schema_;
};

// Takes only the child's identifier, so the child need not be stored yet. The parent is not named
// here: it is the definition whose References list receives the value.
EntityReference ReferenceTo(const std::shared_ptr<EntityDefinition>& child, std::string path) {
  EntityReference reference;
  reference.EntityDefinitionId = child->Id;
  reference.PropertyPath = std::move(path);
  return reference;
}

// Works on its own copy of the list. Comparing the fixed-width hexadecimal text gives the same
// order as PostgreSQL's bytewise order of uuid values, so positions here can be compared with an
// ordered read.
std::vector<std::shared_ptr<EntityDefinition>> SortedById(std::vector<std::shared_ptr<EntityDefinition>> items) {
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->Id.ToString() < b->Id.ToString(); });
  return items;
}

// Both references point to one child under different paths, so a read that joins them must still
// yield one parent holding two entries, not two parents.
TEST_F(EntityDefinitionRepositoryTest, CreateStoresDefinitionsAndReferencesTogetherAndReadGroupsTheReferences) {
  auto child = StoreDefinition("Child", schema_);
  auto parent = MakeDefinition("Parent", schema_, {EntityKey{"Code", {"$.code"}, true}});
  parent->Filters = {EntityFilter{"ByCode", "$.code"}};
  parent->References = {ReferenceTo(child, "$.first"), ReferenceTo(child, "$.second")};
  auto plain = MakeDefinition("Plain", schema_);

  // The results come back in the order of the input, which the checks by index rely on.
  auto created = Run(definitions_.CreateEntityDefinitionsAsync({parent, plain}));
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->Id, parent->Id);
  EXPECT_EQ(created[1]->Id, plain->Id);
  // What create returns is a new object with CreatedAt set and with References left empty,
  // although the parent's two reference rows are stored, as the query below shows. A caller who
  // needs the references has to read the definition again.
  for (const auto& definition : created) {
    EXPECT_GT(definition->CreatedAt, Platform::DateTime::MinValue());
    EXPECT_FALSE(definition->UpdatedAt);
    EXPECT_TRUE(definition->References.empty());
    EXPECT_NE(definition.get(), parent.get());
  }
  // Compares pointers: the result shares the caller's schema object rather than loading another.
  EXPECT_EQ(created[0]->Schema.Load(), schema_);
  EXPECT_EQ(created[0]->Keys.size(), 1u);

  EXPECT_EQ(Query("SELECT string_agg(property_path, ',' ORDER BY property_path) FROM entity_definition_reference "
                  "WHERE parent_entity_definition_id = '" + parent->Id.ToString() + "'"),
            "$.first,$.second");
  // The comparison is made as jsonb, where spacing and the order of members do not count, so it
  // pins the member names and values and nothing else.
  EXPECT_EQ(Query("SELECT keys = '[{\"Name\":\"Code\",\"PropertyPaths\":[\"$.code\"],\"Unique\":true}]'::jsonb AND "
                  "filters = '[{\"Name\":\"ByCode\",\"PropertyPath\":\"$.code\"}]'::jsonb FROM entity_definition "
                  "WHERE entity_definition_id = '" + parent->Id.ToString() + "'"),
            "t");
  // Having no keys or filters is stored as an empty array. SQL NULL would not do, because a read
  // fails on it.
  EXPECT_EQ(Query("SELECT keys::text || filters::text FROM entity_definition WHERE entity_definition_id = '" +
                  plain->Id.ToString() + "'"),
            "[][]");

  auto read = Read();
  // Three are the child, the parent and the plain one. The read is unordered, so the parent is
  // looked up by its identifier instead of by position.
  ASSERT_EQ(read.size(), 3u);
  const auto& stored = *std::find_if(read.begin(), read.end(), [&](const auto& item) { return item.Id == parent->Id; });
  EXPECT_EQ(stored.Name, "Parent");
  EXPECT_EQ(stored.Slug, "Parent-slug");
  EXPECT_TRUE(stored.IsActive);
  EXPECT_EQ(stored.Schema->Id, schema_->Id);
  EXPECT_EQ(stored.CreatedAt, created[0]->CreatedAt);
  ASSERT_EQ(stored.Keys.size(), 1u);
  EXPECT_EQ(stored.Keys[0].Name, "Code");
  EXPECT_EQ(stored.Keys[0].PropertyPaths, std::vector<std::string>{"$.code"});
  EXPECT_TRUE(stored.Keys[0].Unique);
  ASSERT_EQ(stored.Filters.size(), 1u);
  EXPECT_EQ(stored.Filters[0].Name, "ByCode");
  EXPECT_EQ(stored.Filters[0].PropertyPath, "$.code");
  ASSERT_EQ(stored.References.size(), 2u);
  for (const auto& reference : stored.References) {
    EXPECT_EQ(reference.EntityDefinitionId, child->Id);
    EXPECT_GT(reference.CreatedAt, Platform::DateTime::MinValue());
  }
}

// PostgreSQL text cannot hold U+0000, so such a value has to be refused as a bad argument, and the
// valid definition of the same call must not be stored either.
TEST_F(EntityDefinitionRepositoryTest, ANameOrSlugHoldingUPlus0000IsRefusedAndNothingOfTheCallStored) {
  // The explicit length of 6 keeps the zero byte and the "x" after it; built from the literal
  // alone, the string would end after "Zeta".
  const std::string zeta("Zeta\0x", 6);
  for (const char* field : {"@name", "@slug"}) {
    auto fresh = MakeDefinition("Fresh", schema_);
    // Placed second in the call, at index 1, so the parameter blamed in the message is "@name1" or
    // "@slug1".
    auto refused = MakeDefinition("Refused", schema_);
    (std::string_view(field) == "@name" ? refused->Name : refused->Slug) = zeta;
    try {
      Run(definitions_.CreateEntityDefinitionsAsync({fresh, refused}));
      ADD_FAILURE() << field << " was stored";
    } catch (const Platform::ArgumentException& error) {
      EXPECT_THAT(error.what(), testing::HasSubstr(std::string("(Parameter '") + field + "1')"));
    }
    EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "0") << field;
  }
}

// Name and slug are each unique on their own, so each case repeats just one of them. Storing
// "Taken" gives it the slug "Taken-slug", which the second case reuses under another name.
TEST_F(EntityDefinitionRepositoryTest, ATakenNameOrSlugStoresNothingOfTheCall) {
  StoreDefinition("Taken", schema_);
  struct Case {
    const char* name;
    const char* slug;
  } cases[] = {{"Taken", "other-slug"}, {"Other", "Taken-slug"}};
  for (const auto& c : cases) {
    auto fresh = MakeDefinition("Fresh", schema_);
    auto clash = MakeDefinition(c.name, schema_);
    clash->Slug = c.slug;
    // Gives the failing call a reference as well, so the count of reference rows below also covers
    // that part of the call.
    clash->References = {ReferenceTo(fresh, "$.x")};
    try {
      Run(definitions_.CreateEntityDefinitionsAsync({fresh, clash}));
      ADD_FAILURE() << c.name << " was stored twice";
    } catch (const Platform::Pg::PostgresException& error) {
      // 23505 is PostgreSQL's code for a violated unique constraint.
      EXPECT_EQ(error.SqlState(), "23505") << c.name;
    }
    // The list has one name only if "Fresh", which was valid and came first in the call, was not
    // stored either.
    EXPECT_EQ(Query("SELECT string_agg(name, ',') FROM entity_definition"), "Taken") << c.name;
    EXPECT_EQ(Query("SELECT count(*) FROM entity_definition_reference"), "0") << c.name;
  }
}

TEST_F(EntityDefinitionRepositoryTest, UpdateRewritesTheRowKeepsTheCallersCreatedAtAndSkipsMissingOnes) {
  auto stored = StoreDefinition("Before", schema_);
  // A moment just after the minimum cannot be mistaken for a clock reading, so finding it in the
  // result shows that the caller's value was passed through.
  auto callerCreatedAt = Platform::DateTime::MinValue().AddTicks(12345);
  stored->CreatedAt = callerCreatedAt;
  stored->Name = "After";
  stored->Slug = "after";
  stored->IsActive = false;
  stored->Keys = {EntityKey{"Tags", {"$.tags[*]"}, false}};
  // Update does not write references: this one is missing from the result and also from the read
  // below. They are stored by create only.
  stored->References = {ReferenceTo(stored, "$.self")};
  auto missing = MakeDefinition("Missing", schema_);

  // A definition that is not stored is no error. Alone it gives an empty result; next to a stored
  // one it is left out, so the result can be shorter than the input and must be matched by
  // identifier.
  EXPECT_TRUE(Run(definitions_.UpdateEntityDefinitionsAsync({missing})).empty());
  auto updated = Run(definitions_.UpdateEntityDefinitionsAsync({missing, stored}));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]->Id, stored->Id);
  EXPECT_EQ(updated[0]->CreatedAt, callerCreatedAt);
  ASSERT_TRUE(updated[0]->UpdatedAt);
  EXPECT_TRUE(updated[0]->References.empty());

  auto read = Read();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Name, "After");
  EXPECT_EQ(read[0].Slug, "after");
  EXPECT_FALSE(read[0].IsActive);
  EXPECT_EQ(read[0].UpdatedAt, updated[0]->UpdatedAt);
  ASSERT_EQ(read[0].Keys.size(), 1u);
  EXPECT_EQ(read[0].Keys[0].PropertyPaths, std::vector<std::string>{"$.tags[*]"});
  EXPECT_FALSE(read[0].Keys[0].Unique);
  EXPECT_TRUE(read[0].References.empty());
  // Still one row, so the update did not insert the missing definition.
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "1");
}

// The limit applies to the definitions and to the reference rows separately. A page can therefore
// show fewer references than are stored, and a reference row whose parent is not on the page is
// dropped.
TEST_F(EntityDefinitionRepositoryTest, AReadPageCutsTheReferenceRowsAndDropsThoseOfDefinitionsOutsideIt) {
  std::vector<std::shared_ptr<EntityDefinition>> made;
  for (const char* name : {"One", "Two", "Three"}) made.push_back(MakeDefinition(name, schema_));
  // Sorting precedes the choice of references, because the test depends on which identifier is
  // smallest, not on which name was made first.
  made = SortedById(made);
  // The smallest identifier has no references: the page of one holds it, the reference page of one
  // holds a row of the second definition.
  made[1]->References = {ReferenceTo(made[0], "$.b1"), ReferenceTo(made[0], "$.b2")};
  made[2]->References = {ReferenceTo(made[0], "$.c")};
  Run(definitions_.CreateEntityDefinitionsAsync({made.begin(), made.end()}));

  auto firstPage = Read(Page(1, OrderByDirection::ASC));
  ASSERT_EQ(firstPage.size(), 1u);
  EXPECT_EQ(firstPage[0].Id, made[0]->Id);
  EXPECT_TRUE(firstPage[0].References.empty());

  // In descending order the two definitions are made[2] and made[1]. The two reference rows are
  // "$.c" of made[2] and just one of the two rows of made[1], so made[1] shows one reference
  // although two are stored.
  auto twoRows = Page(2, OrderByDirection::DESC);
  auto descending = Read(twoRows);
  ASSERT_EQ(descending.size(), 2u);
  EXPECT_EQ(descending[0].Id, made[2]->Id);
  EXPECT_EQ(descending[0].References.size(), 1u);
  EXPECT_EQ(descending[1].Id, made[1]->Id);
  EXPECT_EQ(descending[1].References.size(), 1u);
}

// The reference read has to follow the same cursor on the parent identifier as the definition
// read; otherwise its single row could belong to another parent and the result would come back
// without a reference.
TEST_F(EntityDefinitionRepositoryTest, ACursorWithPrevPagesBothReadsOnTheParentIdentifier) {
  std::vector<std::shared_ptr<EntityDefinition>> made;
  for (const char* name : {"P1", "P2", "P3"}) made.push_back(StoreDefinition(name, schema_));
  made = SortedById(made);
  auto withReferences = MakeDefinition("Holder", schema_);
  Run(definitions_.CreateEntityDefinitionsAsync({withReferences}));
  // Adds the references by SQL, one row for each of P1, P2 and P3, all pointing to "Holder". The
  // values follow the table's column order: parent, child, path, creation time.
  Query("INSERT INTO entity_definition_reference SELECT d.entity_definition_id, '" + withReferences->Id.ToString() +
        "', '$.r', now() FROM entity_definition d WHERE d.name LIKE 'P%'");

  // With descending order, PREV and the cursor on made[2], the page goes on to smaller
  // identifiers: made[1] and made[0] qualify, and the limit of 1 leaves made[1].
  auto request = Page(1, OrderByDirection::DESC);
  request.Meta->Pagination->Direction = PaginationDirection::PREV;
  request.Meta->Pagination->Cursor = made[2]->Id;
  Filter filter;
  filter.Field = "name";
  filter.FieldType = FieldType{"name", "name", PropertyType::String, false};
  filter.Operator = ComparationOperator::CONTAINS;
  // "Holder" contains no "P", so the filter keeps it out wherever its identifier sorts.
  filter.Value = Platform::Json::Value("P");
  request.Query.Filter = filter;

  auto read = Read(request);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Id, made[1]->Id);
  ASSERT_EQ(read[0].References.size(), 1u);
  EXPECT_EQ(read[0].References[0].EntityDefinitionId, withReferences->Id);
}

// The stored JSON is checked for its form on reading: it has to be an array of objects, with text
// for names and paths and a boolean for Unique. Anything else fails the whole read instead of
// yielding a half-filled key.
TEST_F(EntityDefinitionRepositoryTest, StoredKeysOrFiltersOutsideTheirStoredFormFailTheRead) {
  // Each entry is a column and an SQL literal. The bare NULL is SQL NULL and is refused, unlike
  // the JSON value 'null' used at the end. Likewise an explicit null for Unique is refused, while
  // leaving Unique out is accepted, and a null inside PropertyPaths is refused while a null in its
  // place is accepted.
  const std::pair<const char*, const char*> shapes[] = {
      {"keys", "NULL"},
      {"keys", "'[1]'"},
      {"keys", "'{\"Name\":\"X\"}'"},
      {"keys", "'[{\"Name\":5}]'"},
      {"keys", "'[{\"Unique\":\"yes\"}]'"},
      {"keys", "'[{\"Unique\":null}]'"},
      {"keys", "'[{\"PropertyPaths\":[1,null]}]'"},
      {"keys", "'[{\"PropertyPaths\":[\"$.code\",null]}]'"},
      {"keys", "'[{\"PropertyPaths\":\"$.code\"}]'"},
      {"filters", "NULL"},
      {"filters", "'\"text\"'"},
      {"filters", "'[{\"PropertyPath\":5}]'"},
      {"filters", "'[{\"Name\":true}]'"},
  };
  StoreDefinition("Shapes", schema_, {EntityKey{"Code", {"$.code"}, true}});
  // Taken before the loop and compared after it, to show that the resetting statement restores
  // just what the repository had written.
  const auto stored = Query("SELECT keys::text || ' ' || filters::text FROM entity_definition");
  for (const auto& [column, json] : shapes) {
    Query(std::string("UPDATE entity_definition SET ") + column + " = " + json);
    EXPECT_THROW(Read(), Platform::InvalidOperationException) << column << " = " << json;
    // Both columns are reset after each shape; a leftover would make the next read fail for the
    // wrong reason.
    Query("UPDATE entity_definition SET keys = '[{\"Name\":\"Code\",\"PropertyPaths\":[\"$.code\"],\"Unique\":true}]', "
          "filters = '[]'");
  }
  EXPECT_EQ(Query("SELECT keys::text || ' ' || filters::text FROM entity_definition"), stored);
  // The tolerated forms: an unknown member is ignored, missing members and a null Name or
  // PropertyPaths are accepted, and a JSON null in place of the array means no entries. Both keys
  // still count.
  Query("UPDATE entity_definition SET keys = '[{\"Other\":1},{\"Name\":null,\"PropertyPaths\":null}]', filters = 'null'");
  const auto read = Read();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Keys.size(), 2u);
  EXPECT_TRUE(read[0].Filters.empty());
}

// A column is named from the lowercased key name and the last part of the path, so key "Pair" with
// "$.a.x" gives key_pair_x. The five keys together cover text, array, integer, number, date, time,
// uuid and boolean columns.
TEST_F(EntityDefinitionRepositoryTest, TablesGetTheNamesColumnsConstraintsAndIndexesOfTheKeys) {
  auto definition = StoreDefinition(
      "Tabled", schema_,
      {EntityKey{"Code", {"$.code"}, true}, EntityKey{"Tags", {"$.tags[*]"}, false},
       EntityKey{"Pair", {"$.a.x", "$.price"}, false}, EntityKey{"Moment", {"$.when", "$.day", "$.ref"}, true},
       EntityKey{"Flag", {"$.flag"}, false}});
  const auto table = TableOf(*definition);
  // The dashless identifier has to be 32 lowercase hexadecimal digits, a form that fits into an
  // unquoted PostgreSQL name without being folded or rejected.
  const auto d = definition->Id.ToHexString();
  ASSERT_EQ(d.size(), 32u);
  EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);

  // These columns do not depend on the keys; updated_at is the only one that may be null.
  EXPECT_EQ(Columns(table),
            "entity_id uuid NOT NULL, version uuid NOT NULL, schema_id uuid NOT NULL, entity_definition_id uuid NOT "
            "NULL, is_latest boolean NOT NULL, payload jsonb NOT NULL, created_at timestamp(6) with time zone NOT "
            "NULL, updated_at timestamp(6) with time zone");
  // The key columns stand between the fixed ones, in the order of the keys and then of their
  // paths. A path ending in "[*]" gives an array column, as "$.tags[*]" gives text[]. They are NOT
  // NULL, so each instance must supply a value for each key path.
  EXPECT_EQ(Columns(table + "_index"),
            "entity_id uuid NOT NULL, version uuid NOT NULL, key_code_code text NOT NULL, key_tags_tags text[] NOT "
            "NULL, key_pair_x integer NOT NULL, key_pair_price double precision NOT NULL, key_moment_when timestamp(6) "
            "with time zone NOT NULL, key_moment_day date NOT NULL, key_moment_ref uuid NOT NULL, key_flag_flag "
            "boolean NOT NULL, created_at timestamp(6) with time zone NOT NULL, updated_at timestamp(6) with time "
            "zone");
  EXPECT_EQ(Constraints(table), "fk_" + table + "_entity_definition FOREIGN KEY (entity_definition_id) REFERENCES "
                                "entity_definition(entity_definition_id); fk_" + table +
                                "_schema FOREIGN KEY (schema_id) REFERENCES schema(schema_id); pk_" + table +
                                " PRIMARY KEY (entity_id, version)");
  // PostgreSQL cuts names to 63 bytes, so the expected constraint name is cut in the same way.
  EXPECT_EQ(Constraints(table + "_index"),
            ("fk_" + table + "_index_$_entity_id_$_version").substr(0, 63) +
                " FOREIGN KEY (entity_id, version) REFERENCES " + table + "(entity_id, version); pk_" + table +
                "_index PRIMARY KEY (entity_id, version)");
  const auto on = " ON public." + table + "_index USING ";
  // A unique key has version appended to its index, as in (key_code_code, version), so that
  // several versions of one entity can hold the same code. Array columns are indexed with gin, the
  // others with btree.
  EXPECT_EQ(Indexes(table + "_index"),
            "CREATE UNIQUE INDEX idx_" + table + "_code" + on + "btree (key_code_code, version); " +
                "CREATE INDEX idx_" + table + "_flag" + on + "btree (key_flag_flag); " + "CREATE UNIQUE INDEX idx_" +
                table + "_moment" + on + "btree (key_moment_when, key_moment_day, key_moment_ref, version); " +
                "CREATE INDEX idx_" + table + "_pair" + on + "btree (key_pair_x, key_pair_price); " +
                "CREATE INDEX idx_" + table + "_tags" + on + "gin (key_tags_tags); " + "CREATE UNIQUE INDEX pk_" +
                table + "_index" + on + "btree (entity_id, version)");
}

// The index table is created even when there is no key to put in it, so the other code can count
// on a pair of tables.
TEST_F(EntityDefinitionRepositoryTest, ADefinitionWithoutKeysGetsBothTablesWithTheFixedColumnsOnly) {
  auto definition = StoreDefinition("Keyless", schema_);
  const auto table = TableOf(*definition);
  EXPECT_EQ(Columns(table + "_index"),
            "entity_id uuid NOT NULL, version uuid NOT NULL, created_at timestamp(6) with time zone NOT NULL, "
            "updated_at timestamp(6) with time zone");
  EXPECT_EQ(Indexes(table + "_index"), "CREATE UNIQUE INDEX pk_" + table + "_index ON public." + table +
                                           "_index USING btree (entity_id, version)");
  EXPECT_EQ(Tables(), table + "," + table + "_index");
}

// Each case breaks at a different point. PostgreSQL has no unique gin index; "Code" and "CODE"
// lowercase to the same index name; "$.a.x" and "$.b.x" both give the column key_x_x; the last two
// have a type without a column and a path missing from the schema.
TEST_F(EntityDefinitionRepositoryTest, AFailingTableCreationLeavesNoTable) {
  struct Case {
    const char* name;
    std::vector<EntityKey> keys;
    std::string message;
  } cases[] = {
      {"unique GIN", {EntityKey{"Tags", {"$.tags[*]"}, true}}, ""},
      {"one index name twice", {EntityKey{"Code", {"$.code"}, false}, EntityKey{"CODE", {"$.tags[*]"}, false}}, ""},
      {"one column twice", {EntityKey{"X", {"$.a.x", "$.b.x"}, false}}, ""},
      {"ulid column", {EntityKey{"Code", {"$.code"}, false}, EntityKey{"Id", {"$.ulid"}, false}},
       "Type 'Ulid' is not supported."},
      {"path the schema lacks", {EntityKey{"Gone", {"$.gone"}, false}}, ""},
  };
  // The case name doubles as the definition name, which keeps the stored names distinct from one
  // round to the next.
  for (const auto& c : cases) {
    auto definition = MakeDefinition(c.name, schema_, c.keys);
    Run(definitions_.CreateEntityDefinitionsAsync({definition}));
    try {
      Run(definitions_.CreateEntityTablesAsync(*definition));
      ADD_FAILURE() << c.name << ": tables created";
    } catch (const Platform::NotSupportedException& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    } catch (const std::exception& error) {
      // An empty message accepts whatever exception arrives here. A case with a message must raise
      // NotSupportedException instead, so ending up in this branch fails it.
      EXPECT_EQ(c.message, "") << c.name << ": " << error.what();
    }
    EXPECT_EQ(Tables(), "") << c.name;
  }
  // The definitions were stored by separate calls before their tables, so the failed table
  // creation leaves the five rows in place.
  EXPECT_EQ(Query("SELECT count(*) FROM entity_definition"), "5");
}

// Values such as names, slugs and filter paths may hold any of these characters and must come back
// unchanged. Key names and key paths become parts of identifiers, which cannot be sent as
// parameters, so there the same characters are refused.
TEST_F(EntityDefinitionRepositoryTest, SqlMetacharactersInNamesSlugsAndPathsNeverReachTheStatements) {
  const std::string hostileName = "x'); DROP TABLE entity_definition; --";
  auto definition = MakeDefinition(hostileName, schema_, {EntityKey{"Code", {"$.code"}, true}});
  // The slug also contains text shaped like placeholders, "@slug" and "$1", which must be left
  // alone when the statement's own placeholders are replaced.
  definition->Slug = "slug'||(SELECT 1)||'@slug $1";
  definition->Filters = {EntityFilter{"f'\"", "$.code'; --"}};
  // The definition refers to itself, so its own row and the reference to it are stored by one
  // call.
  definition->References = {ReferenceTo(definition, "$.x'); DELETE FROM entity_definition; --")};
  Run(definitions_.CreateEntityDefinitionsAsync({definition}));

  Filter bySlug;
  bySlug.Field = "slug";
  bySlug.FieldType = FieldType{"slug", "slug", PropertyType::String, false};
  bySlug.Operator = ComparationOperator::EQ;
  bySlug.Value = Platform::Json::Value(definition->Slug);
  auto read = Read(Get<Platform::Uuid>(bySlug));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].Name, hostileName);
  EXPECT_EQ(read[0].Slug, definition->Slug);
  EXPECT_EQ(read[0].Filters[0].Name, "f'\"");
  EXPECT_EQ(read[0].Filters[0].PropertyPath, "$.code'; --");
  ASSERT_EQ(read[0].References.size(), 1u);
  EXPECT_EQ(read[0].References[0].PropertyPath, "$.x'); DELETE FROM entity_definition; --");

  // The last two entries contain no SQL at all: a space or a hyphen is already enough for a
  // refusal, because neither fits into an unquoted identifier.
  const std::vector<EntityKey> hostileKeys[] = {
      {EntityKey{"Code; DROP TABLE schema; --", {"$.code"}, false}},
      {EntityKey{"Code", {"$.code\"; DROP TABLE schema; --"}, false}},
      {EntityKey{"Co de", {"$.code"}, false}},
      {EntityKey{"Code", {"$.co-de"}, false}},
  };
  for (const auto& keys : hostileKeys) {
    // Made in memory only, so the exception can come from nothing but the table creation.
    auto hostile = MakeDefinition("Hostile", schema_, keys);
    EXPECT_THROW(Run(definitions_.CreateEntityTablesAsync(*hostile)), Platform::ArgumentException)
        << keys[0].Name << " " << keys[0].PropertyPaths[0];
  }
  EXPECT_EQ(Tables(), "");
  // The schema stored by the set-up is still there, so the DROP in the key names did not run.
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "1");
}

}  // namespace

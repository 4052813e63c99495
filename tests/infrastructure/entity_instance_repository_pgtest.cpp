/*
 * Runs the entity instance repository against PostgreSQL and checks the two tables behind each
 * definition: one holds the payload and the latest mark of each entity version, the other the key
 * values extracted from that payload. The main fixture stores a definition with four keys before
 * each test. Tests build instances in memory, send them through create or update, and then look at
 * single rows with SQL or read them back through the repository. An instance is identified by
 * entity and version together, so passing an old identifier with a new version adds a row, while
 * repeating both addresses the stored one.
 */
#include "infrastructure/repositories/entity_instance_repository.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <optional>

#include "infrastructure/repository_fixture.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"
#include "platform/pg/postgres_exception.hpp"

namespace {

using namespace Brastoke::Shared::Domains::Entities;
using Brastoke::Domains::Entities::EntityDefinition;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Entities::EntityKey;
using Brastoke::Domains::Repositories::EntityInstances;
using Platform::Logging::LogLevel;

// One property for each kind of key column used here: text, text array, integer and boolean.
constexpr const char* kDocument = R"({"type":"object","properties":{
  "code":{"type":"string"},
  "tags":{"type":"array","items":{"type":"string"}},
  "count":{"type":"integer"},
  "flag":{"type":"boolean"}}})";

class EntityInstanceRepositoryTest : public Tests::RepositoryTest {
 protected:
  // The keys give the index table the columns key_code_code, key_tags_tags, key_count_count and
  // key_flag_flag, which the tests name directly in their SQL and filters.
  void SetUp() override {
    RepositoryTest::SetUp();
    definition_ = StoreDefinition("Things", StoreSchema(kDocument),
                                  {EntityKey{"Code", {"$.code"}, true}, EntityKey{"Tags", {"$.tags[*]"}, false},
                                   EntityKey{"Count", {"$.count"}, false}, EntityKey{"Flag", {"$.flag"}, false}});
    table_ = TableOf(*definition_);
  }

  // Builds an instance without storing it. The version is new on each call, so passing an existing
  // identifier makes a further version of that entity; a test that wants to address a stored row
  // has to copy its version over. The default identifier is evaluated per call, and a null
  // definition means the one of the fixture.
  std::shared_ptr<EntityInstance> Instance(const std::string& payload, Platform::Uuid id = Platform::Uuid::NewVersion7(),
                                           const std::shared_ptr<EntityDefinition>& definition = nullptr) {
    auto instance = std::make_shared<EntityInstance>();
    instance->Id = id;
    instance->Version = Platform::Uuid::NewVersion7();
    instance->EntityDefinition = definition ? definition : definition_;
    instance->Payload = Platform::Json::Parse(payload);
    return instance;
  }

  // The code is pasted between quotes without escaping, so it must not contain quotes or
  // backslashes, and tags must itself be JSON text. Thing("a", 2) gives
  // {"code":"a","tags":[],"count":2,"flag":true}.
  static std::string Thing(const std::string& code, int count = 1, const std::string& tags = "[]") {
    return R"({"code":")" + code + R"(","tags":)" + tags + R"(,"count":)" + std::to_string(count) +
           R"(,"flag":true})";
  }

  EntityInstances Create(const EntityInstances& instances) {
    return Run(instances_.CreateEntityInstancesAsync(instances));
  }

  EntityInstances Read(const Get<Platform::Uuid>& request = {}, bool useMainDatabase = true) {
    return Run(instances_.GetAsync(request, definition_, useMainDatabase));
  }

  // Selects by entity and version, the primary key of both tables, so it finds at most one row in
  // either of them.
  std::string Row(const std::string& table, const std::string& columns, const EntityInstance& instance) {
    return Query("SELECT " + columns + " FROM " + table + " WHERE entity_id = '" + instance.Id.ToString() +
                 "' AND version = '" + instance.Version.ToString() + "'");
  }

  // Builds a request with a single filter, using the column as both the name and the column of the
  // field type.
  static Get<Platform::Uuid> Where(std::string column, PropertyType type, bool isArray, Platform::Json::Value value,
                                   ComparationOperator comparation = ComparationOperator::EQ) {
    Filter filter;
    // Keeps what follows the last dot, so "e.entity_id" gives "entity_id". Without a dot rfind
    // returns npos, and adding 1 wraps to 0, which keeps the whole name.
    filter.Field = column.substr(column.rfind('.') + 1);
    filter.FieldType = FieldType{column, column, type, isArray};
    filter.Operator = comparation;
    filter.Value = std::move(value);
    return Get<Platform::Uuid>(std::move(filter));
  }

  std::shared_ptr<EntityDefinition> definition_;
  std::string table_;
};

// Storing a version clears the mark on the earlier versions of the same entity and sets their
// updated_at. The unrelated entity "other" shows that the clearing is limited to the entity
// concerned.
TEST_F(EntityInstanceRepositoryTest, ANewVersionIsTheLatestAndClearsTheMarkOfTheOlderOnes) {
  auto first = Instance(Thing("a"));
  auto other = Instance(Thing("b"));
  auto created = Create({first, other});
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->Id, first->Id);
  EXPECT_EQ(created[0]->Version, first->Version);
  EXPECT_EQ(created[0]->EntityDefinition, definition_);
  EXPECT_GT(created[0]->CreatedAt, Platform::DateTime::MinValue());
  EXPECT_FALSE(created[0]->UpdatedAt);
  EXPECT_EQ(Platform::Json::Write(created[1]->Payload), Platform::Json::Write(other->Payload));
  EXPECT_THAT(sink_->Messages(LogLevel::Debug), testing::Contains("BEGIN CreateEntityInstancesAsync"));

  // Stored by two separate calls, so the mark moves twice: from first to second, then from second
  // to third.
  auto second = Instance(Thing("a", 2), first->Id);
  auto third = Instance(Thing("a", 3), first->Id);
  Create({second});
  Create({third});

  EXPECT_EQ(Row(table_, "is_latest::text || ' ' || (updated_at IS NOT NULL)::text", *first), "false true");
  EXPECT_EQ(Row(table_, "is_latest::text || ' ' || (updated_at IS NOT NULL)::text", *second), "false true");
  EXPECT_EQ(Row(table_, "is_latest::text || ' ' || (updated_at IS NOT NULL)::text", *third), "true false");
  EXPECT_EQ(Row(table_, "is_latest::text || ' ' || (updated_at IS NOT NULL)::text", *other), "true false");
  EXPECT_EQ(Row(table_, "(updated_at >= created_at)::text", *first), "true");
  EXPECT_EQ(Row(table_, "entity_definition_id::text || ' ' || schema_id::text", *third),
            definition_->Id.ToString() + " " + definition_->Schema->Id.ToString());

  // Three versions of one entity and one of the other: a plain read returns each version, not just
  // the latest.
  EXPECT_EQ(Read().size(), 4u);
}

TEST_F(EntityInstanceRepositoryTest, TheFirstCreateInTheProcessHasBothTablesAnalysedOnce) {
  // reltuples is -1 until a table is first analysed; inserts alone leave it as it is.
  const auto statistics = [&] {
    // Sorted by name, the main table comes before its index table. One analysed row in each gives
    // "1 1".
    return Query("SELECT string_agg(reltuples::text, ' ' ORDER BY relname) FROM pg_class WHERE relname IN ('" +
                 table_ + "', '" + table_ + "_index')");
  };
  EXPECT_EQ(statistics(), "-1 -1");
  {
    // A repository of the request's own: it is gone before the analysis it started has run.
    Brastoke::Infrastructure::Repositories::EntityInstanceRepository shortLived{
        master_, replica_, CaptureLogger(sink_, LogLevel::Debug)};
    // Held in a variable so that the list outlives the coroutine, which may still refer to it
    // after this statement.
    const EntityInstances first{Instance(Thing("a"))};
    // The optional tells whether the coroutine has ended; the pointer inside it is null when it
    // ended without an error.
    std::optional<std::exception_ptr> outcome;
    boost::asio::co_spawn(io_, shortLived.CreateEntityInstancesAsync(first),
                          [&](std::exception_ptr error, const EntityInstances&) { outcome = error; });
    // An I/O context that ran out of work stays stopped until it is restarted. Without this
    // run_one would return at once and the loop below would spin forever.
    io_.restart();
    while (!outcome) io_.run_one();
    // Reports a failed create here, before the wait for an analysis that would not come.
    if (*outcome) std::rethrow_exception(*outcome);
  }
  // The analysis runs beside the caller, so the I/O context runs on until it is done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls, because nothing signals the end of the analysis. If the deadline passes, the check
  // after the loop fails and shows the values reached.
  while (statistics() != "1 1" && std::chrono::steady_clock::now() < deadline) {
    io_.restart();
    io_.run_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(statistics(), "1 1");

  // The tables now hold three rows, so a second analysis would turn the figures into "3 3". The
  // short run gives such an analysis time to show itself.
  Create({Instance(Thing("b")), Instance(Thing("c"))});
  io_.restart();
  io_.run_for(std::chrono::milliseconds(300));
  EXPECT_EQ(statistics(), "1 1");
}

// When one call brings several versions of an entity, their order in the list decides which is the
// latest, not their version values.
TEST_F(EntityInstanceRepositoryTest, TwoVersionsOfOneEntityInOneCallKeepTheirOwnRowsAndTheLastIsLatest) {
  auto older = Instance(Thing("a", 1));
  auto newer = Instance(Thing("a", 2), older->Id);
  auto created = Create({older, newer});
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0]->Version, older->Version);
  EXPECT_EQ(created[1]->Version, newer->Version);
  EXPECT_EQ(Row(table_, "is_latest::text", *older), "false");
  EXPECT_EQ(Row(table_, "is_latest::text", *newer), "true");

  // Changes the payloads of the same objects and sends them again, so identifier and version match
  // the stored rows.
  older->Payload = Platform::Json::Parse(Thing("a", 10));
  newer->Payload = Platform::Json::Parse(Thing("a", 20));
  auto updated = Run(instances_.UpdateEntityInstancesAsync({older, newer}));
  ASSERT_EQ(updated.size(), 2u);
  // The order of the update's results is not relied on; each one is paired with its input by
  // version.
  for (const auto& instance : updated) {
    const auto& given = instance->Version == older->Version ? older : newer;
    EXPECT_EQ(Platform::Json::Write(instance->Payload), Platform::Json::Write(given->Payload));
  }
  EXPECT_EQ(Row(table_ + "_index", "key_count_count::text", *older), "10");
  EXPECT_EQ(Row(table_ + "_index", "key_count_count::text", *newer), "20");
}

// Each stored string is code, tags, count and flag. Halves go to the even neighbour: 2.5 gives 2,
// 3.5 gives 4 and -2.5 gives -2. Text is parsed, so "41" becomes 41 and "TRUE" true; a number
// counts as true unless it is zero; and a JSON true in a text column becomes "True".
TEST_F(EntityInstanceRepositoryTest, KeyColumnsHoldTheConvertedValuesAndArrayPathsStoreArrays) {
  struct Case {
    const char* payload;
    const char* stored;
  } cases[] = {
      {R"({"code":"x1","tags":["a","b"],"count":2.5,"flag":true})", "x1|{a,b}|2|t"},
      {R"({"code":"x2","tags":[],"count":3.5,"flag":false})", "x2|{}|4|f"},
      {R"({"code":12.5,"tags":[1,"b'c"],"count":-2.5,"flag":0})", "12.5|{1,b'c}|-2|f"},
      {R"({"code":"x4","tags":["z"],"count":"41","flag":"TRUE"})", "x4|{z}|41|t"},
      {R"({"code":0.1,"tags":[true],"count":1e9,"flag":2})", "0.1|{True}|1000000000|t"},
  };
  for (const auto& c : cases) {
    auto instance = Instance(c.payload);
    Create({instance});
    // concat_ws skips NULL arguments, so a null column would show up as a missing part of the
    // string.
    EXPECT_EQ(Row(table_ + "_index",
                  "concat_ws('|', key_code_code, key_tags_tags::text, key_count_count::text, "
                  "CASE WHEN key_flag_flag THEN 't' ELSE 'f' END)",
                  *instance),
              c.stored)
        << c.payload;
  }
}

// A number may be rounded to an integer, but the text "2.5" is not one. 3e9 exceeds the largest
// 32-bit integer, 2147483647. "yes" is no accepted boolean, and a key value that is null or absent
// cannot fill a NOT NULL column.
TEST_F(EntityInstanceRepositoryTest, ValuesThatDoNotConvertFailBeforeAnythingIsWritten) {
  const char* payloads[] = {
      R"({"code":"c","tags":[],"count":"2.5","flag":true})",
      R"({"code":"c","tags":[],"count":3e9,"flag":true})",
      R"({"code":"c","tags":[],"count":1,"flag":"yes"})",
      R"({"code":null,"tags":[],"count":1,"flag":true})",
      R"({"tags":[],"count":1,"flag":true})",
  };
  for (const auto* payload : payloads) {
    // The valid instance goes first: if rows were written one by one as they were converted, it
    // would remain and the count below would not be 0.
    EXPECT_ANY_THROW(Create({Instance(Thing("fine")), Instance(payload)})) << payload;
  }
  EXPECT_EQ(Query("SELECT count(*) FROM " + table_), "0");
  // An empty list is an error for both calls, whereas an update whose instances are not stored
  // returns an empty result.
  EXPECT_THROW(Create({}), Platform::InvalidOperationException);
  EXPECT_THROW(Run(instances_.UpdateEntityInstancesAsync({})), Platform::InvalidOperationException);
}

// The newer version alone would be accepted and would take the mark from the stored one. The
// duplicate repeats a stored entity and version, breaks the primary key and has to undo the
// effects of both.
TEST_F(EntityInstanceRepositoryTest, AFailingCreateLeavesAllThreeStatementsUndone) {
  auto stored = Instance(Thing("kept"));
  Create({stored});
  auto newer = Instance(Thing("newer"), stored->Id);
  auto duplicate = Instance(Thing("again"), stored->Id);
  duplicate->Version = stored->Version;
  EXPECT_THROW(Create({newer, duplicate}), Platform::Pg::PostgresException);
  EXPECT_EQ(Query("SELECT count(*) FROM " + table_ + "_index"), "1");
  // The stored version still has the mark and no updated_at, so no trace of the clearing remains.
  EXPECT_EQ(Row(table_, "is_latest::text || ' ' || (updated_at IS NULL)::text", *stored), "true true");
}

// Updates a version that is no longer the latest, to show that an update changes the payload and
// key values of just that version and leaves the marks as they are.
TEST_F(EntityInstanceRepositoryTest, UpdateReplacesPayloadAndKeysInPlaceAndSkipsVersionsNotStored) {
  auto older = Instance(Thing("old", 1, R"(["a"])"));
  Create({older});
  auto latest = Instance(Thing("new", 1), older->Id);
  Create({latest});
  // Kept as text, with 'none' for null, to compare after the update: the key values in the index
  // row change, but its updated_at does not.
  const auto indexUpdatedAt = Row(table_ + "_index", "coalesce(updated_at::text, 'none')", *older);

  // A separate object that takes over the stored version, because Instance has just given it a new
  // one.
  auto change = Instance(Thing("changed", 7, R"(["p","q"])"), older->Id);
  change->Version = older->Version;
  // The entity exists but this version does not. It is skipped rather than added, just like the
  // instance below whose entity is unknown as well.
  auto notStored = Instance(Thing("ghost"), older->Id);
  EXPECT_TRUE(Run(instances_.UpdateEntityInstancesAsync({notStored})).empty());
  auto unknownEntity = Instance(Thing("ghost"));
  auto updated = Run(instances_.UpdateEntityInstancesAsync({unknownEntity, change}));
  EXPECT_THAT(sink_->Messages(LogLevel::Debug), testing::Contains("BEGIN UpdateEntityInstancesAsync"));

  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]->Version, older->Version);
  ASSERT_TRUE(updated[0]->UpdatedAt);
  EXPECT_GE(*updated[0]->UpdatedAt, updated[0]->CreatedAt);
  EXPECT_EQ(Row(table_, "payload->>'code'", *older), "changed");
  // The key columns are extracted again from the new payload: code "changed", tags {p,q} and count
  // 7, joined without separators.
  EXPECT_EQ(Row(table_ + "_index", "key_code_code || key_tags_tags::text || key_count_count", *older), "changed{p,q}7");
  EXPECT_EQ(Row(table_ + "_index", "coalesce(updated_at::text, 'none')", *older), indexUpdatedAt);
  EXPECT_EQ(Row(table_, "is_latest::text", *older), "false");
  // The later version keeps its mark and has no updated_at, so the update did not touch its row.
  EXPECT_EQ(Row(table_, "is_latest::text || (updated_at IS NULL)::text", *latest), "truetrue");
  EXPECT_EQ(Query("SELECT count(*) FROM " + table_), "2");
  EXPECT_EQ(Query("SELECT count(*) FROM " + table_ + " WHERE payload->>'code' = 'ghost'"), "0");
}

// An instance gets its index row even when there are no key values to put in it.
TEST_F(EntityInstanceRepositoryTest, ADefinitionWithoutKeysStoresIndexRowsOfTheFixedColumns) {
  auto keyless = StoreDefinition("Keyless", definition_->Schema.Load());
  auto instance = Instance(R"({"anything":[1,2]})", Platform::Uuid::NewVersion7(), keyless);
  ASSERT_EQ(Run(instances_.CreateEntityInstancesAsync({instance})).size(), 1u);
  EXPECT_EQ(Row(TableOf(*keyless) + "_index", "(created_at IS NOT NULL AND updated_at IS NULL)::text", *instance),
            "true");

  // There is no key column to rewrite here, yet the update still has to store the payload and
  // return the instance.
  instance->Payload = Platform::Json::Parse(R"({"anything":"else"})");
  ASSERT_EQ(Run(instances_.UpdateEntityInstancesAsync({instance})).size(), 1u);
  auto read = Run(instances_.GetAsync({}, keyless, true));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(Platform::Json::Write(read[0]->Payload), R"({"anything":"else"})");
}

TEST_F(EntityInstanceRepositoryTest, ReadJoinsTheTablesFiltersOnKeyColumnsAndPagesWithTheCursor) {
  EntityInstances made;
  // Counts and codes run from 0 to 3, and the tags alternate, so 0 and 2 are "even". Each filter
  // below therefore has a known number of hits.
  for (int i = 0; i < 4; ++i) {
    made.push_back(Instance(Thing("code" + std::to_string(i), i, i % 2 == 0 ? R"(["even"])" : R"(["odd"])")));
  }
  Create(made);
  // Identifiers made within the same millisecond need not sort in the order of creation, so the
  // expected page is taken from a sorted list.
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a->Id.ToString() < b->Id.ToString(); });

  // On an array column, equality asks whether the value is among the elements, not whether it
  // equals the whole array.
  auto evens = Read(Where("key_tags_tags", PropertyType::String, true, Platform::Json::Value("even")));
  EXPECT_EQ(evens.size(), 2u);
  for (const auto& instance : evens) {
    EXPECT_EQ(instance->EntityDefinition, definition_);
    EXPECT_EQ(instance->Payload["tags"][0].AsString(), "even");
    EXPECT_GT(instance->CreatedAt, Platform::DateTime::MinValue());
  }

  // The value is passed as text and converted to the column's integer type before the comparison.
  auto byCount = Read(Where("key_count_count", PropertyType::Integer, false, Platform::Json::Value("3")));
  ASSERT_EQ(byCount.size(), 1u);
  EXPECT_EQ(byCount[0]->Payload["code"].AsString(), "code3");

  // The order column carries the prefix "e." because both joined tables have an entity_id, and the
  // bare name would be ambiguous.
  Get<Platform::Uuid> request;
  auto& meta = request.Meta.emplace();
  meta.OrderBies.emplace().push_back(
      OrderBy{"id", FieldType{"id", "e.entity_id", PropertyType::Guid, false}, OrderByDirection::DESC});
  auto& pagination = meta.Pagination.emplace();
  // Descending order with PREV moves on to identifiers below the cursor: from made[3] the page of
  // two is made[2], then made[1].
  pagination.Limit = 2;
  pagination.Direction = PaginationDirection::PREV;
  pagination.Cursor = made[3]->Id;
  auto page = Read(request, false);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0]->Id, made[2]->Id);
  EXPECT_EQ(page[1]->Id, made[1]->Id);
  EXPECT_THAT(sink_->Messages(LogLevel::Debug), testing::IsSupersetOf({"GetAsync", "END GetAsync"}));
}

TEST_F(EntityInstanceRepositoryTest, SqlMetacharactersInPayloadsFiltersAndKeyNamesNeverReachTheStatements) {
  // Besides quotes, the text contains "@key_code_code1" and "$1", which look like parameters of
  // the insert. Replacing them inside the value would change what is stored.
  const std::string hostile = "x'); DROP TABLE schema; -- @key_code_code1 $1";
  auto instance = Instance(R"({"code":"x'); DROP TABLE schema; -- @key_code_code1 $1","tags":["';--","\""],)"
                           R"("count":1,"flag":true,"note":"'; DELETE FROM entity_definition; --"})");
  Create({instance});

  // The whole stored text is the search value, so equality and both forms of containment must each
  // find the one row.
  for (auto comparation : {ComparationOperator::EQ, ComparationOperator::CONTAINS, ComparationOperator::ICONTAINS}) {
    auto read = Read(Where("key_code_code", PropertyType::String, false, Platform::Json::Value(hostile), comparation));
    ASSERT_EQ(read.size(), 1u) << static_cast<int>(comparation);
    EXPECT_EQ(read[0]->Payload["code"].AsString(), hostile);
    EXPECT_EQ(read[0]->Payload["note"].AsString(), "'; DELETE FROM entity_definition; --");
  }
  EXPECT_EQ(Read(Where("key_tags_tags", PropertyType::String, true, Platform::Json::Value("';--"))).size(), 1u);
  // Taken as a plain value this equals no stored code. If it became part of the condition, the
  // condition would hold for the row and the result would not be empty.
  EXPECT_TRUE(Read(Where("key_code_code", PropertyType::String, false, Platform::Json::Value("' OR ''='"))).empty());
  // The text cannot be converted to a uuid, so the read fails; the kind of exception is left open.
  EXPECT_THROW(Read(Where("e.entity_id", PropertyType::Guid, false, Platform::Json::Value("'; DROP TABLE schema; --"))),
               std::exception);
  // Column names cannot be sent as parameters, so a name that is no plain identifier is refused as
  // a bad argument.
  EXPECT_THROW(Read(Where("key_code_code OR 1=1", PropertyType::String, false, Platform::Json::Value("x"))),
               Platform::ArgumentException);

  // A copy keeps the identifier of the definition, and with it the tables, while its keys can
  // change without affecting definition_.
  auto hostileKeys = std::make_shared<EntityDefinition>(*definition_);
  hostileKeys->Keys = {EntityKey{"Code) VALUES (1); DROP TABLE schema; --", {"$.code"}, false}};
  EXPECT_THROW(Create({Instance(Thing("k"), Platform::Uuid::NewVersion7(), hostileKeys)}), Platform::ArgumentException);
  // Addresses the stored row by entity and version, so the update has a row to change if the key
  // name is not refused first. The checks below find its payload as it was.
  auto changed = Instance(Thing("k"), instance->Id, hostileKeys);
  changed->Version = instance->Version;
  EXPECT_THROW(Run(instances_.UpdateEntityInstancesAsync({changed})), Platform::ArgumentException);

  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "1");
  EXPECT_EQ(Query("SELECT count(*) FROM " + table_), "1");
  EXPECT_EQ(Row(table_, "payload->>'code'", *instance), hostile);
}

}  // namespace

namespace {

// Adds nothing to the base fixture: the test below needs a definition with specially chosen column
// names instead of the one the other tests share.
class EntityInstanceBatchTest : public Tests::RepositoryTest {};

// With eleven rows, "@key_l_x" of row 10 and "@key_l_x1" of row 0 both expand to "@key_l_x10".
TEST_F(EntityInstanceBatchTest, KeyColumnsWhoseNamesExtendEachOtherKeepTheirOwnValuesInALargeBatch) {
  // The key "L" gives the columns key_l_x and key_l_x1, the first name being a prefix of the
  // second.
  auto definition = StoreDefinition(
      "Lines",
      StoreSchema(R"({"type":"object","properties":{"x":{"type":"string"},"x1":{"type":"string"}}})"),
      {EntityKey{"L", {"$.x", "$.x1"}, false}});
  Brastoke::Domains::Repositories::EntityInstances batch;
  // Twelve rows have the indexes 0 to 11, so the clash occurs twice: row 10 against row 0, and row
  // 11 against row 1.
  for (int i = 0; i < 12; ++i) {
    auto instance = std::make_shared<Brastoke::Domains::Entities::EntityInstance>();
    instance->Id = Platform::Uuid::NewVersion7();
    instance->Version = Platform::Uuid::NewVersion7();
    instance->EntityDefinition = definition;
    // Both values of a row end in its index, as "a10" and "b10" in row 10, so a value that lands
    // in the wrong row can be recognised from the row itself.
    instance->Payload = Platform::Json::Parse(R"({"x":"a)" + std::to_string(i) + R"(","x1":"b)" + std::to_string(i) +
                                              R"("})");
    batch.push_back(instance);
  }
  Run(instances_.CreateEntityInstancesAsync(batch));
  // substr from position 2 drops the letter and leaves the index. Counting the rows whose two
  // indexes differ finds each mix-up between the columns.
  EXPECT_EQ(Query("SELECT count(*) FROM " + TableOf(*definition) +
                  "_index WHERE substr(key_l_x, 2) <> substr(key_l_x1, 2)"),
            "0");
  // The count above would also be 0 for an empty table; twelve distinct values show that each row
  // was stored with its own.
  EXPECT_EQ(Query("SELECT count(DISTINCT key_l_x) FROM " + TableOf(*definition) + "_index"), "12");
}

}  // namespace

/*
 * Drives the entity instance service through creating, updating, reading and filter binding, and
 * checks both the returned instances and the rows left in the database. Each test starts with one
 * stored definition, "Things", and adds further schemas and definitions where it needs references
 * between entities. Requests name their definition by slug alone, and the service resolves it,
 * validates the payload and assigns missing ids and versions. Data that the service would refuse,
 * such as cycles, goes straight to the repositories instead, so that the reading side can be
 * tested on it.
 */
#include "application/services/entity_instance_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "application/service_fixture.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"

namespace {

using namespace Brastoke::Shared::Domains::Entities;
using Brastoke::Domains::Entities::EntityFilter;
using Brastoke::Domains::Entities::EntityInstance;
using Brastoke::Domains::Repositories::EntityInstances;
using Platform::Json::Value;
using testing::ElementsAre;

// Only "code" is required. "count" and "when" are there to break a type rule and a format rule,
// and "tags" gives the filter test an array path.
constexpr const char* kThings = R"({"$id":"urn:things","type":"object","required":["code"],"properties":{
  "code":{"type":"string"},"count":{"type":"integer"},"when":{"type":"string","format":"date-time"},
  "tags":{"type":"array","items":{"type":"string"}}}})";

// The inherited helpers build schemas and definitions, and the helpers here build instances and
// inspect the stored rows. Create, Update and Read go through the service, while StoreDirectly
// passes it by.
class EntityInstanceServiceTest : public Tests::ServiceTest {
 protected:
  // The base set-up has to come first, because the definition is created with inherited helpers
  // and services.
  void SetUp() override {
    ServiceTest::SetUp();
    // The definition named "Things" is reached below by the slug "Things-slug". Its key on
    // "$.code" is what later gives the filter on the same path a column to bind to.
    things_ = CreateDefinition("Things", CreateSchema(kThings), {EntityKey{"Code", {"$.code"}, false}});
  }

  /// A request instance: the slug alone names its definition.
  static std::shared_ptr<EntityInstance> Instance(const std::string& slug, const std::string& payload,
                                                  Platform::Uuid id = {}, Platform::Uuid version = {}) {
    // This definition object carries nothing but the slug. That is enough for calls through the
    // service, which looks the definition up, but a test that calls the repository itself must put
    // the stored definition in its place.
    auto definition = std::make_shared<EntityDefinition>();
    definition->Slug = slug;
    auto instance = std::make_shared<EntityInstance>();
    instance->EntityDefinition = definition;
    // An empty id or version means "not given". Without an id the service makes a new entity, with
    // an id alone it adds a version, and an update with both can replace a row.
    instance->Id = id;
    instance->Version = version;
    instance->Payload = Platform::Json::Parse(payload);
    return instance;
  }

  // The result holds the stored instances grouped by definition, so with several slugs in one call
  // its order can differ from that of the argument.
  EntityInstances Create(const EntityInstances& instances) {
    return Run(instanceService_.CreateEntityInstancesAsync(instances));
  }
  // The service may also change the instances passed in: a missing version is filled in on the
  // caller's own object.
  EntityInstances Update(const EntityInstances& instances) {
    return Run(instanceService_.UpdateEntityInstancesAsync(instances));
  }
  // Without a request the service applies its own default page size, so a test with more than 50
  // rows can't expect to get all of them.
  EntityInstances Read(const std::string& slug, std::optional<GetRequest> request = std::nullopt) {
    return Run(instanceService_.GetAsync(std::move(request), slug));
  }

  // Matches on the entity id and not on the version. The tests that use it store one version for
  // each id, so exactly one row is expected.
  static GetRequest ById(const EntityInstance& instance) {
    Filter filter;
    filter.Field = "id";
    filter.Operator = ComparationOperator::EQ;
    filter.Value = instance.Id;
    return GetRequest(std::move(filter));
  }

  // Gives a complete JSON object to splice in as a member's value, without further quotes. The
  // instance must already have its id and version, so it is created or given both beforehand. The
  // order of id before version matters where a test compares whole JSON texts.
  static std::string ReferenceTo(const EntityInstance& instance) {
    return R"({"id":")" + instance.Id.ToString() + R"(","version":")" + instance.Version.ToString() + R"("})";
  }

  // Joins one SQL expression over all rows into a single string, oldest first, with the version
  // deciding between rows of equal creation time. Two rows with codes a and b give "a,b".
  // string_agg yields NULL on an empty table, and coalesce turns that into "", which the tests
  // compare with to show that nothing was written. The expression goes into the statement as it
  // is, so it must be valid SQL.
  std::string Rows(const EntityDefinition& definition, const std::string& select) {
    return Query("SELECT coalesce(string_agg(" + select + ", ',' ORDER BY created_at, version), '') FROM " +
                 TableOf(definition));
  }

  /// Stores an instance as it is, without validation or expansion (cycles cannot be made otherwise).
  std::shared_ptr<EntityInstance> StoreDirectly(const std::shared_ptr<const EntityDefinition>& definition,
                                                const std::string& payload, Platform::Uuid id = Platform::Uuid::NewVersion7()) {
    // The version is always a new one. A test that must know the version beforehand therefore has
    // to build the instance itself.
    auto instance = Instance(definition->Slug, payload, id, Platform::Uuid::NewVersion7());
    // The repository is called without the service's lookup by slug, so the full stored definition
    // replaces the one that holds only a slug.
    instance->EntityDefinition = definition;
    Run(instances_.CreateEntityInstancesAsync({instance}));
    return instance;
  }

  // Serves to find the table in Rows and as the starting point for the definition in the filter
  // test.
  std::shared_ptr<const EntityDefinition> things_;
};

// An id without a version adds a version to that entity and takes the latest mark from its older
// row, while other entities keep theirs.
TEST_F(EntityInstanceServiceTest, CreateGivesFreshIdsAndVersionsAndAGivenIdGetsANewVersion) {
  auto created = Create({Instance("Things-slug", R"({"code":"a"})"), Instance("Things-slug", R"({"code":"b"})")});
  ASSERT_EQ(created.size(), 2u);
  // A set drops duplicates, so a size of four proves that all ids and versions differ. One empty
  // value among them would still count as distinct, hence the separate check for it.
  std::set<Platform::Uuid> ids{created[0]->Id, created[0]->Version, created[1]->Id, created[1]->Version};
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_FALSE(ids.contains(Platform::Uuid{}));

  // The id is given and the version is left empty, so the service has to keep the first and assign
  // the second.
  auto next = Create({Instance("Things-slug", R"({"code":"a2"})", created[0]->Id)});
  EXPECT_EQ(next[0]->Id, created[0]->Id);
  EXPECT_NE(next[0]->Version, created[0]->Version);
  // Three rows remain, since the older version is kept. Row a loses the mark to a2, which has the
  // same id, and b is untouched.
  EXPECT_EQ(Rows(*things_, "payload->>'code' || ':' || is_latest"), "a:false,b:true,a2:true");
  EXPECT_EQ(things_->Schema->DefinitionId, "urn:things") << "the cached definition carries the cached schema";
}

// Each refused instance gives one message per error, then its payload, then its schema. The first
// has two errors and gives four messages, the second has one and gives three, and the valid one
// between them gives none: seven in all.
TEST_F(EntityInstanceServiceTest, InvalidPayloadsAreReportedTogetherAndNothingIsWritten) {
  // The refused instances get their ids here because each message begins with the id, and the test
  // has to know it to compare.
  auto first = Instance("Things-slug", R"({"code":"x","count":"many","when":"yesterday"})", Platform::Uuid::NewVersion7());
  auto valid = Instance("Things-slug", R"({"code":"ok"})");
  auto second = Instance("Things-slug", R"({"code":5})", Platform::Uuid::NewVersion7());
  const auto messages = BusinessMessages([&] { Create({first, valid, second}); });
  ASSERT_EQ(messages.size(), 7u);
  const auto a = "EntityId: " + first->Id.ToString();
  const auto b = "EntityId: " + second->Id.ToString();
  // regex_match must cover the whole message, so prefix, location and key are fixed exactly, while
  // the evaluation path and the error wording stay open.
  EXPECT_TRUE(std::regex_match(messages[0], std::regex(a + R"(, ErrorDetail: Path: \S+, Location: /count : Key: type, Error: .+)")))
      << messages[0];
  EXPECT_TRUE(std::regex_match(messages[1], std::regex(a + R"(, ErrorDetail: Path: \S+, Location: /when : Key: format, Error: .+)")))
      << messages[1];
  EXPECT_EQ(messages[2], a + R"(, EntityMasterData: {"code":"x","count":"many","when":"yesterday"})");
  EXPECT_EQ(messages[3], a + ", SchemaDefinition: " + Platform::Json::Write(things_->Schema->Definition));
  EXPECT_THAT(messages[4], testing::StartsWith(b + ", ErrorDetail: Path: "));
  EXPECT_THAT(messages[5], testing::StartsWith(b + ", EntityMasterData: "));
  EXPECT_THAT(messages[6], testing::StartsWith(b + ", SchemaDefinition: "));
  // The valid instance is absent too: one refused payload keeps the whole call from writing.
  EXPECT_EQ(Rows(*things_, "payload::text"), "");
}

// "required" fails on the result of the object schema, beside the valid result of "properties": the
// leaves carry no message, and the payload must still be refused.
TEST_F(EntityInstanceServiceTest, APayloadMissingARequiredMemberBesideAValidOneIsRefused) {
  auto instance = Instance("Things-slug", R"({"count":1})", Platform::Uuid::NewVersion7());
  const auto messages = BusinessMessages([&] { Create({instance}); });
  // One error, the payload and the schema. "count" is a valid integer and adds no message, so the
  // missing "code" has to be reported by itself.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_THAT(messages[0], testing::HasSubstr(", ErrorDetail: Path: "));
  EXPECT_THAT(messages[0], testing::HasSubstr(" : Key: required, Error: "));
  EXPECT_THAT(messages[1], testing::HasSubstr("EntityMasterData: {\"count\":1}"));
  EXPECT_EQ(Rows(*things_, "payload::text"), "");
}

// A reference is checked by the schema that the referring schema names with "$ref", applied to the
// payload of the referenced instance. That schema can be stricter than the one the instance was
// created under.
TEST_F(EntityInstanceServiceTest, ReferencedPayloadsAreValidatedThroughTheirSchemaAndExpandedOnRead) {
  auto countries = CreateDefinition("Countries", CreateSchema(R"({"$id":"urn:country","type":"object"})"));
  // No definition uses this schema directly. It is reached only through the "$ref" in the order
  // schema.
  CreateSchema(R"({"$id":"urn:customer-strict","type":"object","required":["name"]})");
  auto customers = CreateDefinition(
      "Customers", CreateSchema(R"({"$id":"urn:customer","type":"object","properties":{"country":{"$ref":"urn:country"}}})"),
      {}, {{countries->Id, "$.country"}});
  auto orders = CreateDefinition(
      "Orders",
      CreateSchema(R"({"$id":"urn:order","type":"object","properties":{"customer":{"$ref":"urn:customer-strict"}}})"), {},
      {{customers->Id, "$.customer"}});

  auto country = Create({Instance("Countries-slug", R"({"iso":"NL"})")})[0];
  // Both customers are accepted, because "urn:customer" does not require a name. The difference
  // between them shows only when an order refers to them.
  auto named = Create({Instance("Customers-slug", R"({"name":"Ann","country":)" + ReferenceTo(*country) + "}")})[0];
  auto nameless = Create({Instance("Customers-slug", R"({"country":)" + ReferenceTo(*country) + "}")})[0];

  auto order = Create({Instance("Orders-slug", R"({"customer":)" + ReferenceTo(*named) + "}")})[0];
  // The database's text form has a space after each colon and comma, unlike the compact output of
  // Json::Write, so the expected text is spelled out that way. It has no "payload" member, which
  // shows that expansion for validation isn't stored.
  EXPECT_EQ(Rows(*orders, "payload::text"), R"({"customer": )" + std::string(R"({"id": ")") + named->Id.ToString() +
                                                R"(", "version": ")" + named->Version.ToString() + R"("}})")
      << "the store keeps the reference object";
  // The reference itself is valid and leads to a stored customer. The refusal comes from
  // "urn:customer-strict", which finds no name in that customer's payload.
  auto refused = BusinessMessages([&] { Create({Instance("Orders-slug", R"({"customer":)" + ReferenceTo(*nameless) + "}")}); });
  ASSERT_FALSE(refused.empty());
  EXPECT_THAT(refused[0], testing::HasSubstr("Key: required"));

  auto read = Read("Orders-slug");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Id, order->Id);
  // Expansion adds "payload" after id and version and goes on inside it: the order shows the
  // customer, and the customer shows its country.
  EXPECT_EQ(Platform::Json::Write(read[0]->Payload),
            R"({"customer":{"id":")" + named->Id.ToString() + R"(","version":")" + named->Version.ToString() +
                R"(","payload":{"name":"Ann","country":{"id":")" + country->Id.ToString() + R"(","version":")" +
                country->Version.ToString() + R"(","payload":{"iso":"NL"}}}}})");
}

// A reference that can't be followed is a failure of another kind than a payload that breaks its
// schema, so it must not arrive as a business error.
TEST_F(EntityInstanceServiceTest, ReferenceObjectsThatDoNotLeadToAnInstanceFailTheCallWithNothingWritten) {
  auto customers = CreateDefinition("Customers", CreateSchema(R"({"$id":"urn:customer","type":"object"})"));
  auto orders = CreateDefinition("Orders", CreateSchema(R"({"$id":"urn:order","type":"object"})"), {},
                                 {{customers->Id, "$.customer"}});
  auto customer = Create({Instance("Customers-slug", "{}")})[0];
  const auto id = customer->Id.ToString();
  const auto version = customer->Version.ToString();
  // In order: no member at the path, a string, null, no version, an id that is not a UUID, a
  // numeric id, and a well-formed pair whose id belongs to no instance.
  const std::string cases[] = {
      R"({"other":1})",
      R"({"customer":"abc"})",
      R"({"customer":null})",
      R"({"customer":{"id":")" + id + R"("}})",
      R"({"customer":{"id":"not-a-uuid","version":")" + version + R"("}})",
      R"({"customer":{"id":5,"version":")" + version + R"("}})",
      R"({"customer":{"id":")" + Platform::Uuid::NewVersion7().ToString() + R"(","version":")" + version + R"("}})",
  };
  for (const auto& payload : cases) {
    // Handlers are tried from the top, so the business error is singled out before the general one
    // accepts the rest. ADD_FAILURE doesn't stop the loop, so one run reports each payload that
    // behaves wrongly.
    try {
      Create({Instance("Orders-slug", payload)});
      ADD_FAILURE() << payload << " was stored";
    } catch (const Brastoke::Shared::Infrastructure::Exceptions::BusinessException&) {
      ADD_FAILURE() << payload << " failed as a business error";
    } catch (const std::exception&) {
    }
  }
  EXPECT_EQ(Rows(*orders, "payload::text"), "");
}

TEST_F(EntityInstanceServiceTest, ACycleOfInstancesEndsAtTheInstanceAlreadyBeingExpanded) {
  // The definition is built first and stored later, since its reference has to name its own id.
  auto people = MakeDefinition("People", CreateSchema(R"({"$id":"urn:person","type":"object"})"));
  Brastoke::Domains::Entities::EntityReference friendOf;
  friendOf.EntityDefinitionId = people->Id;
  friendOf.PropertyPath = "$.friend";
  people->References.push_back(friendOf);
  auto stored = Run(definitionService_.CreateEntityDefinitionsAsync({people})).front();

  // The first instance's id and version are fixed before it exists, so that the second can point
  // to it and close the circle.
  const auto firstId = Platform::Uuid::NewVersion7();
  const auto firstVersion = Platform::Uuid::NewVersion7();
  auto second = StoreDirectly(stored, R"({"n":2,"friend":{"id":")" + firstId.ToString() + R"(","version":")" +
                                          firstVersion.ToString() + R"("}})");
  // StoreDirectly would pick a version of its own, and the reference already stored in the second
  // instance would then lead nowhere.
  auto first = Instance("People-slug", R"({"n":1,"friend":)" + ReferenceTo(*second) + "}", firstId, firstVersion);
  first->EntityDefinition = stored;
  Run(instances_.CreateEntityInstancesAsync({first}));

  auto read = Read("People-slug", ById(*first));
  ASSERT_EQ(read.size(), 1u);
  // Reading the first expands its friend, the second. The second's friend is the first again,
  // which is still being expanded, so it stays a plain reference without "payload" and the
  // recursion ends.
  EXPECT_EQ(Platform::Json::Write(read[0]->Payload),
            R"({"n":1,"friend":{"id":")" + second->Id.ToString() + R"(","version":")" + second->Version.ToString() +
                R"(","payload":{"n":2,"friend":{"id":")" + firstId.ToString() + R"(","version":")" +
                firstVersion.ToString() + R"("}}}})");
}

TEST_F(EntityInstanceServiceTest, ExpansionDeeperThanThirtyTwoLevelsFails) {
  auto links = MakeDefinition("Links", CreateSchema(R"({"$id":"urn:link","type":"object"})"));
  Brastoke::Domains::Entities::EntityReference next;
  next.EntityDefinitionId = links->Id;
  next.PropertyPath = "$.next";
  links->References.push_back(next);
  auto stored = Run(definitionService_.CreateEntityDefinitionsAsync({links})).front();

  const auto selfId = Platform::Uuid::NewVersion7();
  std::vector<std::shared_ptr<EntityInstance>> chain;
  // The last link points to itself, so its id and version must exist before its payload can be
  // written. The empty object only holds the place until then.
  auto last = Instance("Links-slug", "{}", selfId, Platform::Uuid::NewVersion7());
  last->Payload = Platform::Json::Parse(R"({"next":)" + ReferenceTo(*last) + "}");
  last->EntityDefinition = stored;
  Run(instances_.CreateEntityInstancesAsync({last}));
  chain.push_back(last);
  // Each new link points to the one before it, so the higher the index, the longer the way down to
  // the link that refers to itself.
  for (int i = 1; i < 40; ++i) chain.push_back(StoreDirectly(stored, R"({"next":)" + ReferenceTo(*chain.back()) + "}"));

  // From index 20 down to 0 there are 21 instances, within the limit of 32. From index 39 there
  // are 40, and the read throws instead of returning a payload expanded in part.
  EXPECT_EQ(Read("Links-slug", ById(*chain[20])).size(), 1u) << "21 levels";
  EXPECT_THROW(Read("Links-slug", ById(*chain[39])), Platform::InvalidOperationException);
}

// One path with "[*]" matches several reference objects. Two different products show that each
// element gets its own payload and not that of the first match.
TEST_F(EntityInstanceServiceTest, EachReferenceOnAnArrayPathIsExpandedFromItsOwnIdAndVersion) {
  auto products = CreateDefinition("Products", CreateSchema(R"({"$id":"urn:product","type":"object"})"));
  CreateDefinition("Baskets", CreateSchema(R"({"$id":"urn:basket","type":"object"})"), {},
                   {{products->Id, "$.lines[*].product"}});
  auto apple = Create({Instance("Products-slug", R"({"name":"apple"})")})[0];
  auto pear = Create({Instance("Products-slug", R"({"name":"pear"})")})[0];
  Create({Instance("Baskets-slug", R"({"lines":[{"product":)" + ReferenceTo(*apple) + R"(},{"product":)" +
                                       ReferenceTo(*pear) + "}]}")});
  auto read = Read("Baskets-slug");
  ASSERT_EQ(read.size(), 1u);
  const auto& lines = read[0]->Payload["lines"].AsArray();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Platform::Json::Write(lines[0]["product"]["payload"]), R"({"name":"apple"})");
  EXPECT_EQ(Platform::Json::Write(lines[1]["product"]["payload"]), R"({"name":"pear"})");
}

// With both id and version the stored row is overwritten. If an instance of the group has no
// version, the whole group is written as new versions and the old rows stay.
TEST_F(EntityInstanceServiceTest, UpdateReplacesGivenVersionsOrWritesTheGroupAsNewVersions) {
  auto stored = Create({Instance("Things-slug", R"({"code":"a"})"), Instance("Things-slug", R"({"code":"b"})")});
  auto inPlace = Update({Instance("Things-slug", R"({"code":"a1"})", stored[0]->Id, stored[0]->Version)});
  ASSERT_EQ(inPlace.size(), 1u);
  EXPECT_EQ(inPlace[0]->Version, stored[0]->Version);
  EXPECT_EQ(Rows(*things_, "payload->>'code'"), "a1,b");

  auto withoutVersion = Instance("Things-slug", R"({"code":"b2"})", stored[1]->Id);
  // The first instance does have a version, but its companion has none, so both become new rows:
  // a1 and b lose the latest mark to a2 and b2.
  auto mixed = Update({Instance("Things-slug", R"({"code":"a2"})", stored[0]->Id, Platform::Uuid::NewVersion7()),
                       withoutVersion});
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_FALSE(withoutVersion->Version.IsEmpty());
  EXPECT_EQ(Rows(*things_, "payload->>'code' || ':' || is_latest"), "a1:false,b:false,a2:true,b2:true");

  // Neither id nor version: each is a new entity of its own, not a version of the empty id.
  auto loose = Update({Instance("Things-slug", R"({"code":"n1"})"), Instance("Things-slug", R"({"code":"n2"})")});
  ASSERT_EQ(loose.size(), 2u);
  EXPECT_NE(loose[0]->Id, loose[1]->Id);
  EXPECT_FALSE(loose[0]->Id.IsEmpty());
  // Both rows count as latest only because they belong to different entities. As versions of one
  // id, just one of them would be counted.
  EXPECT_EQ(Query("SELECT count(*) FROM " + TableOf(*things_) + " WHERE is_latest AND payload->>'code' LIKE 'n%'"), "2");
}

// The slugs come as Others, Things, Others, and the result as both Others and then Things. The
// instance at input position 1 ends up at position 2, so results can't be matched to the input by
// index.
TEST_F(EntityInstanceServiceTest, TwoDefinitionsInOneCallAreWrittenAsGroupsInTheOrderTheirSlugsAppear) {
  auto others = CreateDefinition("Others", CreateSchema(R"({"$id":"urn:others","type":"object"})"));
  auto created = Create({Instance("Others-slug", R"({"o":1})"), Instance("Things-slug", R"({"code":"t"})"),
                         Instance("Others-slug", R"({"o":2})")});
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(Platform::Json::Write(created[0]->Payload), R"({"o":1})");
  EXPECT_EQ(Platform::Json::Write(created[1]->Payload), R"({"o":2})");
  EXPECT_EQ(created[2]->EntityDefinition->Slug, "Things-slug");
  EXPECT_EQ(created[0]->EntityDefinition->Id, others->Id);
}

TEST_F(EntityInstanceServiceTest, ReadsPageFiftyByDefaultAndAHundredForALimitOfZeroOrLess) {
  EntityInstances many;
  // With 120 rows, more than the larger page of 100, every limit tested really cuts the result.
  for (int i = 0; i < 120; ++i) many.push_back(Instance("Things-slug", R"({"code":"c)" + std::to_string(i) + R"("})"));
  Create(many);
  auto withLimit = [](int limit) {
    GetRequest request;
    request.Meta.emplace().Pagination.emplace().Limit = limit;
    return request;
  };
  EXPECT_EQ(Read("Things-slug").size(), 50u);
  EXPECT_EQ(Read("Things-slug", withLimit(0)).size(), 100u);
  EXPECT_EQ(Read("Things-slug", withLimit(-3)).size(), 100u);
  EXPECT_EQ(Read("Things-slug", withLimit(10)).size(), 10u);
}

TEST_F(EntityInstanceServiceTest, FiltersBindToTheKeyColumnOfTheSamePath) {
  // A copy, because things_ is shared and const. The added key and filters exist only in this
  // object and are never stored, which is enough since the definition is passed to the binding
  // directly.
  auto definition = std::make_shared<EntityDefinition>(*things_);
  definition->Keys.push_back(EntityKey{"Tags", {"$.tags[*]"}, false});
  definition->Filters = {EntityFilter{"ByCode", "$.code"}, EntityFilter{"ByTag", "$.tags[*]"},
                         EntityFilter{"Loose", "$.nothing[*].x"}};
  GetRequest request;
  for (const char* field : {"ByCode", "ByTag", "Loose", "id", "version"}) {
    Filter filter;
    filter.Field = field;
    // The full name is needed because the inherited Query function hides the type of the same name
    // inside a test.
    Brastoke::Shared::Domains::Entities::Query query;
    query.Filter = filter;
    request.Query.And.push_back(query);
  }
  instanceService_.SetFiltersType(request, *definition);
  std::vector<FieldType> bound;
  for (const auto& query : request.Query.And) bound.push_back(*query.Filter->FieldType);
  // A filter takes the column of the key with the same path: key "Code" on "$.code" gives
  // "key_code_code". The last value tells whether the path has "[*]". "Loose" matches no key and
  // gets an empty column and type None, while id and version have fixed columns and need no filter
  // in the definition.
  EXPECT_THAT(bound, ElementsAre(FieldType{"ByCode", "key_code_code", PropertyType::String, false},
                                 FieldType{"ByTag", "key_tags_tags", PropertyType::String, true},
                                 FieldType{"Loose", "", PropertyType::None, true},
                                 FieldType{"id", "e.entity_id", PropertyType::Guid, false},
                                 FieldType{"version", "e.version", PropertyType::Guid, false}));
}

TEST_F(EntityInstanceServiceTest, AnUnknownSlugFailsEveryOperationWithTheCachesMessage) {
  const std::string message = "NotFound. EntityDefinition not found.";
  EXPECT_THAT(BusinessMessages([&] { Create({Instance("nobody", "{}")}); }), ElementsAre(message));
  EXPECT_THAT(BusinessMessages([&] { Update({Instance("nobody", "{}")}); }), ElementsAre(message));
  EXPECT_THAT(BusinessMessages([&] { Read("nobody"); }), ElementsAre(message));
}

TEST_F(EntityInstanceServiceTest, HostileSchemasEndWithinTheEvaluatorsLimits) {
  // As deep as a document may be (the JSON reader refuses more than 64 levels).
  std::string deep = R"({"type":"object"})";
  // Each round adds two levels, so 30 rounds around the innermost object make 61, just under the
  // reader's 64.
  for (int i = 0; i < 30; ++i) deep = R"({"properties":{"a":)" + deep + "}}";
  std::string hugeEnum = R"({"properties":{"code":{"enum":[)";
  // The values run from v0 to v19999, and the payload uses the last one, so a search from the
  // front has to pass all the others.
  for (int i = 0; i < 20'000; ++i) hugeEnum += (i ? "," : "") + std::string("\"v") + std::to_string(i) + "\"";
  hugeEnum += "]}}}";
  // Two schemas that refer to each other cannot pass the rule check: stored as they are.
  for (const char* document : {R"({"$id":"urn:loop-a","$ref":"urn:loop-b"})", R"({"$id":"urn:loop-b","$ref":"urn:loop-a"})"}) {
    auto schema = MakeSchema("", document);
    // The stored name must equal the document's "$id", as that is what the other schema's "$ref"
    // points to.
    schema->DefinitionId = Platform::Json::Parse(document)["$id"].AsString();
    Run(schemas_.CreateSchemasAsync({schema}));
  }
  // The cases are deep nesting, a very long enum, a pattern whose nested repetition can make a
  // backtracking matcher try exponentially many splits before the final "!", and a reference into
  // the loop stored above.
  struct Case {
    std::string schema;
    std::string payload;
  } cases[] = {
      {deep, R"({"a":{}})"},
      {hugeEnum, R"({"code":"v19999"})"},
      {R"({"properties":{"code":{"type":"string","pattern":"^(a+)+$"}}})", R"({"code":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"})"},
      {R"({"$ref":"urn:loop-a"})", "{}"},
  };
  int number = 0;
  for (const auto& c : cases) {
    auto document = Platform::Json::Parse(c.schema);
    // The running number gives each case its own "$id" and, below, its own definition name, as all
    // cases share one database.
    document.AsObject().Set("$id", Value("urn:hostile:" + std::to_string(++number)));
    auto schema = std::make_shared<Schema>();
    schema->Definition = document;
    schema->DefinitionId = document["$id"].AsString();
    schema->Id = Platform::Uuid::NewVersion7();
    schema->DefinitionVersion = "1";
    Run(schemas_.CreateSchemasAsync({schema}));
    auto definition = CreateDefinition("Hostile" + std::to_string(number), schema);
    // The clock starts after the schema and definition are stored, so only the validating call is
    // measured.
    const auto started = std::chrono::steady_clock::now();
    // Acceptance and refusal are both fine here. What counts is that the call comes back in time.
    try {
      Create({Instance(definition->Slug, c.payload)});
    } catch (const std::exception&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << number;
  }
}

}  // namespace

#include "application/services/schema_service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "application/service_fixture.hpp"
#include "platform/pg/postgres_exception.hpp"

namespace {

using Brastoke::Shared::Infrastructure::Exceptions::BusinessException;
using Platform::Logging::LogLevel;
using testing::ElementsAre;

class SchemaServiceTest : public Tests::ServiceTest {
 protected:
  std::shared_ptr<Schema> Draft(const std::string& document, Platform::Uuid id = {}) {
    auto schema = std::make_shared<Schema>();
    schema->Id = id;
    schema->Definition = Platform::Json::Parse(document);
    return schema;
  }

  StoredSchemas ReadAll() { return Run(schemaService_.GetAsync(std::nullopt, false)); }
};

TEST_F(SchemaServiceTest, CreateTakesVersionAndCanonicalIdFromTheDocumentAndKeepsAGivenId) {
  const auto givenId = Platform::Uuid::NewVersion7();
  auto plain = Draft(R"({"$id":"HTTPS://Example.COM/schemas/./order#","type":"object"})");
  auto versioned = Draft(R"({"$id":"urn:example:line item","version":"2.1"})", givenId);
  Run(schemaService_.CreateSchemasAsync({plain, versioned}));

  EXPECT_FALSE(plain->Id.IsEmpty());
  EXPECT_EQ(plain->Id.ToString()[14], '7') << "a time-ordered identifier";
  EXPECT_EQ(plain->DefinitionVersion, "1.0");
  EXPECT_EQ(plain->DefinitionId, "https://example.com/schemas/order#");
  EXPECT_GT(plain->CreatedAt, Platform::DateTime::MinValue());
  EXPECT_EQ(versioned->Id, givenId);
  EXPECT_EQ(versioned->DefinitionVersion, "2.1");
  EXPECT_EQ(versioned->DefinitionId, "urn:example:line%20item");
  EXPECT_EQ(ReadAll().size(), 2u);
  EXPECT_EQ(sink_->Messages(LogLevel::Debug).front(), "CreateSchemas");
}

TEST_F(SchemaServiceTest, DocumentsThatCannotBeStoredFailWithoutAnyRowWritten) {
  struct Case {
    const char* document;
    bool fromStore;  // refused by the store rather than by the preparation
  } cases[] = {
      {"[1]", false},
      {R"({"type":"object"})", false},
      {R"({"$id":null})", false},
      {R"({"$id":"relative/path"})", false},
      {R"({"$id":5})", false},
      {R"({"$id":"urn:a","version":2})", false},
      {R"({"$id":"urn:b","properties":{"x":{"$ref":7}}})", false},
      {R"({"$id":"urn:c","version":null})", true},
      {R"({"$id":"urn:d","version":"1.0.0.0"})", true},
  };
  for (const auto& c : cases) {
    try {
      Run(schemaService_.CreateSchemasAsync({Draft(c.document)}));
      ADD_FAILURE() << c.document << " was stored";
    } catch (const BusinessException&) {
      ADD_FAILURE() << c.document << " failed as a business error";
    } catch (const Platform::Pg::PostgresException&) {
      EXPECT_TRUE(c.fromStore) << c.document;
    } catch (const std::exception& error) {
      EXPECT_FALSE(c.fromStore) << c.document << ": " << error.what();
    }
  }
  EXPECT_EQ(Query("SELECT count(*) FROM schema"), "0");
}

TEST_F(SchemaServiceTest, TheRuleCheckReportsEveryBrokenRuleOfTheBatchInSchemaOrder) {
  CreateSchema(R"({"$id":"https://example.com/taken"})");
  auto first = Draft(R"({"$id":"https://EXAMPLE.com/taken",
      "properties":{"a":{"$ref":"https://example.com/taken"},"b":{"$ref":"urn:missing"},"c":{"$ref":""},"d":{"$ref":null}}})");
  auto second = Draft(R"({"$id":"urn:second","properties":{"x":{"$ref":"urn:third"},"y":{"$ref":"#/definitions/y"},
      "z":{"$ref":"urn:missing"}}})");
  auto third = Draft(R"({"$id":"urn:third"})");
  const auto messages = BusinessMessages([&] { Run(schemaService_.CreateSchemasAsync({first, second, third})); });
  EXPECT_THAT(messages, ElementsAre("Schema with the same uri already exists.",
                                    "Referenced schema with urn 'urn:missing' does not exist.",
                                    "Referenced schema with urn 'urn:third' does not exist.",
                                    "Referenced schema with urn '#/definitions/y' does not exist.",
                                    "Referenced schema with urn 'urn:missing' does not exist."));
  EXPECT_EQ(ReadAll().size(), 1u);
  for (const auto& message : sink_->Messages(LogLevel::Information)) EXPECT_EQ(message, "Retrieving schemas with filters");
}

TEST_F(SchemaServiceTest, UpdateKeepsItsOwnUriButCannotTakeAnotherOne) {
  auto kept = CreateSchema(R"({"$id":"urn:kept","title":"before"})");
  CreateSchema(R"({"$id":"urn:other"})");
  auto same = Draft(R"({"$id":"urn:kept","title":"after","version":"2"})", kept->Id);
  Run(schemaService_.UpdateSchemasAsync({same}));
  EXPECT_TRUE(same->UpdatedAt);
  EXPECT_EQ(Query("SELECT definition->>'title' || definition_version FROM schema WHERE definition_id = 'urn:kept'"),
            "after2");

  auto taking = Draft(R"({"$id":"urn:other"})", kept->Id);
  EXPECT_THAT(BusinessMessages([&] { Run(schemaService_.UpdateSchemasAsync({taking})); }),
              ElementsAre("Schema with the same uri already exists."));
}

TEST_F(SchemaServiceTest, AReferenceFindsTheStoredSchemaWhateverItsSpelling) {
  CreateSchema(R"({"$id":"https://example.com/address"})");
  auto user = CreateSchema(R"({"$id":"urn:user","properties":{"home":{"$ref":"HTTPS://Example.com/./address"}}})");
  EXPECT_FALSE(user->Id.IsEmpty());
}

TEST_F(SchemaServiceTest, ReadsByIdAndByFilterReturnOnlyWhatMatches) {
  auto a = CreateSchema(R"({"$id":"urn:a"})");
  auto b = CreateSchema(R"({"$id":"urn:b"})");
  CreateSchema(R"({"$id":"urn:c"})");
  auto byIds = Run(schemaService_.GetByIdsAsync({b->Id, Platform::Uuid::NewVersion7(), a->Id}, true));
  std::vector<std::string> ids;
  for (const auto& schema : byIds) ids.push_back(schema->DefinitionId);
  std::sort(ids.begin(), ids.end());
  EXPECT_THAT(ids, ElementsAre("urn:a", "urn:b"));
  EXPECT_THAT(sink_->Messages(LogLevel::Information),
              testing::IsSupersetOf({"Retrieving schema by id", "Retrieving schemas with filters"}));

  Filter unknown;
  unknown.Field = "title";
  unknown.Value = std::string("x");
  EXPECT_THROW(Run(schemaService_.GetAsync(GetRequest(unknown), false)), Platform::ArgumentException);
}

}  // namespace

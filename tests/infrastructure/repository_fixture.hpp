/*
 * Gives repository tests a PostgreSQL database prepared by the migration runner, and repositories
 * wired to it. The database is made once per test suite and kept in a static pointer, while the
 * contexts, repositories and io_context are built anew for each test object. SetUp then empties
 * the shared database, so the tests of a suite do not see one another's rows. The Make helpers
 * only build objects in memory; the Store helpers also write them through the repositories.
 */
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "domains/entities/entity_definition.hpp"
#include "domains/entities/schema.hpp"
#include "infrastructure/migration/migration.hpp"
#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/json/parser.hpp"
#include "support/capture_sink.hpp"
#include "support/run_async.hpp"
#include "support/stdout_capture.hpp"
#include "support/test_database.hpp"

namespace Tests {

/// A database of its own holding the fixed tables, made by the migration runner.
class MigratedDatabase : public TestDatabase {
 public:
  explicit MigratedDatabase(std::string prefix) : TestDatabase(std::move(prefix)) {
    StdoutCapture output;
    auto result = Brastoke::Infrastructure::Migrations::Migration(ConnectionString(),
                                                                   Platform::Logging::LoggerPipeline::Silent())
                      .Start();
    // Throwing here still destroys the TestDatabase base, which is already complete at this point.
    if (!result.Successful) throw std::runtime_error("migration failed: " + result.ErrorMessage);
  }

  // Bypasses the repositories, so a test can check or plant rows independently of the code it
  // tests. Results are compared as text, a count of two being "2".
  std::string Query(const std::string& sql) const { return QueryScalar(LibpqConnectionString(), sql); }
};

/// The three repositories over one migrated database (the replica context reads the same one).
class RepositoryTest : public ::testing::Test {
 protected:
  using Schema = Brastoke::Domains::Entities::Schema;
  using EntityDefinition = Brastoke::Domains::Entities::EntityDefinition;
  using EntityKey = Brastoke::Domains::Entities::EntityKey;

  // A failure here would only skip the suite; the fixture's constructor turns it into a failure.
  static void SetUpTestSuite() {
    try {
      database_ = new MigratedDatabase("repos");
    } catch (const std::exception& error) {
      setUpFailure_ = error.what();
    }
  }
  static void TearDownTestSuite() {
    delete database_;
    // Cleared so that Database() throws instead of handing out a deleted object if a later suite
    // fails to set up.
    database_ = nullptr;
  }
  static const MigratedDatabase& Database() {
    // The initializer of master_ calls this, so a failed suite setup throws while the test object
    // is being built and carries the original message.
    if (database_ == nullptr) throw std::runtime_error(setUpFailure_);
    return *database_;
  }

  // Every test starts from the freshly migrated state: no rows, no tables of entity definitions.
  void SetUp() override {
    // string_agg yields NULL when there are no entity tables, and EXECUTE must then be skipped.
    // Naming the tables in one DROP, and the three in one TRUNCATE, lets PostgreSQL accept foreign
    // keys among them. migration_version is neither dropped nor emptied, since the migrations are
    // not run again.
    Query(
        "DO $$ DECLARE tables text; BEGIN "
        "SELECT string_agg(quote_ident(tablename), ', ') INTO tables FROM pg_tables WHERE schemaname = 'public' "
        "AND tablename NOT IN ('schema', 'entity_definition', 'entity_definition_reference', 'migration_version'); "
        "IF tables IS NOT NULL THEN EXECUTE 'DROP TABLE ' || tables; END IF; END $$; "
        "TRUNCATE schema, entity_definition, entity_definition_reference");
  }

  // An awaitable does nothing until it is run; this drives it on io_ and returns its result, or
  // lets its exception reach the test.
  template <typename T>
  T Run(boost::asio::awaitable<T> task) {
    return RunAsync(io_, std::move(task));
  }

  std::string Query(const std::string& sql) const { return Database().Query(sql); }

  static std::shared_ptr<Schema> MakeSchema(std::string definitionId, const std::string& document) {
    auto schema = std::make_shared<Schema>();
    schema->Id = Platform::Uuid::NewVersion7();
    schema->DefinitionId = std::move(definitionId);
    schema->DefinitionVersion = "1";
    schema->IsActive = true;
    schema->Definition = Platform::Json::Parse(document);
    return schema;
  }

  std::shared_ptr<Schema> StoreSchema(const std::string& document) {
    auto schema = MakeSchema("urn:test:" + Platform::Uuid::NewVersion7().ToHexString(), document);
    RunAsync(io_, schemas_.CreateSchemasAsync({schema}));
    return schema;
  }

  static std::shared_ptr<EntityDefinition> MakeDefinition(std::string name, std::shared_ptr<const Schema> schema,
                                                          std::vector<EntityKey> keys = {}) {
    auto definition = std::make_shared<EntityDefinition>();
    definition->Id = Platform::Uuid::NewVersion7();
    // Must come before the move below, which leaves name unspecified; "order" gives the slug
    // "order-slug".
    definition->Slug = name + "-slug";
    definition->Name = std::move(name);
    definition->IsActive = true;
    definition->Schema = std::move(schema);
    definition->Keys = std::move(keys);
    return definition;
  }

  /// A stored definition with its tables.
  std::shared_ptr<EntityDefinition> StoreDefinition(std::string name, std::shared_ptr<const Schema> schema,
                                                    std::vector<EntityKey> keys = {}) {
    auto definition = MakeDefinition(std::move(name), std::move(schema), std::move(keys));
    Run(definitions_.CreateEntityDefinitionsAsync({definition}));
    RunAsync(io_, definitions_.CreateEntityTablesAsync(*definition));
    return definition;
  }

  static std::string TableOf(const EntityDefinition& definition) { return "entity_" + definition.Id.ToHexString(); }

  static MigratedDatabase* database_;
  static std::string setUpFailure_;
  // Declaration order matters from here on: logger_ is built from sink_, and the repositories from
  // the contexts and logger_, so each must follow what it is given.
  boost::asio::io_context io_;
  std::shared_ptr<CaptureSink> sink_;
  Platform::Logging::Logger logger_ = CaptureLogger(sink_, Platform::Logging::LogLevel::Debug);
  Brastoke::Shared::Infrastructure::Database::MasterDbContext master_{Database().ConnectionString(),
                                                                      Platform::Logging::Logger("Tests")};
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext replica_{Database().ConnectionString(), Platform::Logging::Logger("Tests")};
  Brastoke::Infrastructure::Repositories::SchemaRepository schemas_{master_, replica_, logger_};
  Brastoke::Infrastructure::Repositories::EntityDefinitionRepository definitions_{master_, replica_, logger_};
  Brastoke::Infrastructure::Repositories::EntityInstanceRepository instances_{master_, replica_, logger_};
};

// inline lets several test sources include this header without defining the statics twice.
inline MigratedDatabase* RepositoryTest::database_ = nullptr;
inline std::string RepositoryTest::setUpFailure_;

}  // namespace Tests

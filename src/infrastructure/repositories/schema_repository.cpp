/*
 * Stores schemas in the `schema` table and reads them back. Create and update turn the given
 * schemas into parameter rows through SchemaParameters, run one bulk statement in a transaction
 * and write the timestamp from the RETURNING rows into the caller's own objects. Reads build new
 * objects from a filtered SELECT. Definition ids pass through CanonicalUriText in both directions,
 * so stored and loaded ids have the same form.
 */
#include "infrastructure/repositories/schema_repository.hpp"

#include "platform/uri/uri.hpp"
#include "shared/infrastructure/extensions/filter_query.hpp"

namespace Brastoke::Infrastructure::Repositories {
namespace {

using Domains::Entities::Schema;
using Domains::Repositories::Schemas;
using Platform::Pg::DataReader;
using Platform::Pg::DbType;
using Shared::Infrastructure::Database::Parameter;

// Builds one row for both statements. `suffix` tells their placeholders apart: "@schema_id" for
// the insert, "@schema_id1" for the update. The definition's parameter name is passed in whole and
// must match the placeholder in the statement letter for letter, "@defintion1" in the update. An
// absent version is bound as NULL.
std::vector<Parameter> SchemaParameters(const Schema& schema, std::string_view suffix,
                                        std::string_view definitionName) {
  auto name = [&](std::string_view base) { return std::string(base).append(suffix); };
  return {
      Parameter(name("@schema_id"), schema.Id),
      Parameter(name("@definition_id"), Platform::Pg::Value(Platform::CanonicalUriText(schema.DefinitionId)),
                DbType::Text),
      Parameter(name("@definition_version"),
                schema.DefinitionVersion ? Platform::Pg::Value(*schema.DefinitionVersion) : Platform::Pg::Value::Null(),
                DbType::Text),
      Parameter(name("@is_active"), schema.IsActive),
      Parameter(std::string(definitionName), Platform::Pg::Value(schema.Definition), DbType::Jsonb),
  };
}

// Reads columns by position, in the order of the SELECT list in GetAsync; the two must change
// together.
Domains::Repositories::StoredSchemas ReadSchemas(DataReader& reader) {
  Domains::Repositories::StoredSchemas schemas;
  while (reader.Read()) {
    auto schema = std::make_shared<Schema>();
    schema->Id = reader.GetGuid(0);
    schema->DefinitionId = Platform::CanonicalUriText(reader.GetString(1));
    schema->DefinitionVersion = reader.GetString(2);
    schema->Definition = reader.GetJson(3);
    schema->IsActive = reader.GetBoolean(4);
    schema->CreatedAt = reader.GetDateTime(5);
    // The insert leaves updated_at unset, so NULL is tested first.
    if (!reader.IsDBNull(6)) schema->UpdatedAt = reader.GetDateTime(6);
    schemas.push_back(std::move(schema));
  }
  return schemas;
}

}  // namespace

boost::asio::awaitable<void> SchemaRepository::CreateSchemasAsync(const Schemas& schemas) {
  auto sql = context_.WriteBatch();
  sql.Command(
         "INSERT INTO schema(schema_id, definition_id, definition_version, is_active, definition, created_at) "
         "VALUES (@schema_id, @definition_id, @definition_version, @is_active, @definition, now()) "
         "RETURNING schema_id, definition_version, created_at")
      .AddParameterCollectionInsertBulk([&] {
        // The lambda refers to `schemas` instead of copying it, so the list must stay alive until
        // ExecuteAsync has finished.
        std::vector<std::vector<Parameter>> rows;
        for (const auto& schema : schemas) rows.push_back(SchemaParameters(*schema, "", "@definition"));
        return rows;
      })
      .FetchCollection([&](DataReader& reader) {
        while (reader.Read()) {
          // Position 2 is created_at. The time is set on the object the caller passed in, which is
          // how a method without a result reports it.
          if (auto* schema = FindById(schemas, reader.GetGuid(0))) schema->CreatedAt = reader.GetDateTime(2);
        }
      });
  co_await sql.ExecuteAsync();
}

// Replaces the columns of each schema found by id, so the caller must supply complete schemas, not
// just the changed fields. An id that is not stored returns no row, raises no error here and
// leaves that object's UpdatedAt as it was.
boost::asio::awaitable<void> SchemaRepository::UpdateSchemasAsync(const Schemas& schemas) {
  auto sql = context_.WriteBatch();
  sql.Command(
         "UPDATE schema AS s SET definition_id = v.definition_id, definition_version = v.definition_version, "
         "definition = v.definition, is_active = v.is_active, updated_at = now() "
         "FROM ( VALUES (@schema_id1, @definition_id1, @definition_version1, @is_active1, @defintion1) ) "
         "AS v(schema_id, definition_id, definition_version, is_active, definition) "
         "WHERE s.schema_id = v.schema_id RETURNING s.schema_id, s.updated_at")
      .AddParameterCollectionInsertBulk([&] {
        std::vector<std::vector<Parameter>> rows;
        for (const auto& schema : schemas) rows.push_back(SchemaParameters(*schema, "1", "@defintion1"));
        return rows;
      })
      .FetchCollection([&](DataReader& reader) {
        while (reader.Read()) {
          if (auto* schema = FindById(schemas, reader.GetGuid(0))) schema->UpdatedAt = reader.GetDateTime(1);
        }
      });
  co_await sql.ExecuteAsync();
}

boost::asio::awaitable<Domains::Repositories::StoredSchemas> SchemaRepository::GetAsync(
    const Shared::Domains::Entities::Get<Platform::Uuid>& request, bool useMainDatabase) {
  auto [clause, parameters] = Shared::Infrastructure::Extensions::GetFilterQuery(request, "schema_id", "", 1);
  auto sql = context_.ReadBatch(useMainDatabase);
  // The clause is appended directly to the table name, and its parameters are bound to the same
  // command.
  auto schemas = sql.Command("SELECT schema_id, definition_id, definition_version, definition, is_active, created_at, "
                             "updated_at FROM schema" +
                             clause)
                     .AddParameters(std::move(parameters))
                     .FetchCollection(ReadSchemas);
  co_await sql.ExecuteAsync();
  co_return co_await sql.GetCollectionAsync(schemas);
}

}  // namespace Brastoke::Infrastructure::Repositories

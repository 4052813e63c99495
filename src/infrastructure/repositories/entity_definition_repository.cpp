#include "infrastructure/repositories/entity_definition_repository.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/errors/exceptions.hpp"
#include "platform/text/enum_names.hpp"
#include "platform/text/identifier.hpp"
#include "platform/text/text_case.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "shared/infrastructure/extensions/filter_query.hpp"

namespace Brastoke::Infrastructure::Repositories {
namespace {

using Domains::Entities::EntityDefinition;
using Domains::Entities::EntityFilter;
using Domains::Entities::EntityKey;
using Domains::Entities::EntityReference;
using Domains::Repositories::EntityDefinitions;
using Domains::Repositories::StoredEntityDefinitions;
using Platform::Json::Value;
using Platform::Pg::DataReader;
using Platform::Pg::DbType;
using Shared::Domains::Entities::PropertyType;
using Shared::Infrastructure::Database::Parameter;

// The insert and the update share this set, so the names here must match the placeholders in both
// statements. Schema must not be null, as its id is read. Timestamps are absent because the
// statements set them with now().
std::vector<Parameter> DefinitionParameters(const EntityDefinition& definition) {
  return {
      Parameter("@entity_definition_id", definition.Id),
      Parameter("@name", Platform::Pg::Value(definition.Name), DbType::Text),
      Parameter("@slug", Platform::Pg::Value(definition.Slug), DbType::Text),
      Parameter("@is_active", definition.IsActive),
      Parameter("@keys", Platform::Pg::Value(EntityDefinitionRepository::KeysToJson(definition.Keys)), DbType::Json),
      Parameter("@filters", Platform::Pg::Value(EntityDefinitionRepository::FiltersToJson(definition.Filters)),
                DbType::Json),
      Parameter("@schema_id", definition.Schema->Id),
  };
}

// Gives one row per definition in the given order; the list must hold no null pointers, since each
// one is dereferenced.
std::vector<std::vector<Parameter>> DefinitionRows(const EntityDefinitions& definitions) {
  std::vector<std::vector<Parameter>> rows;
  rows.reserve(definitions.size());
  for (const auto& definition : definitions) rows.push_back(DefinitionParameters(*definition));
  return rows;
}

// A new definition object carrying what the caller gave, as the write operations yield it.
std::shared_ptr<const EntityDefinition> WrittenCopy(const EntityDefinition& given, Platform::DateTime createdAt,
                                                    std::optional<Platform::DateTime> updatedAt) {
  auto copy = std::make_shared<EntityDefinition>();
  copy->Id = given.Id;
  copy->Name = given.Name;
  copy->Slug = given.Slug;
  copy->IsActive = given.IsActive;
  copy->Keys = given.Keys;
  copy->Filters = given.Filters;
  copy->Schema = given.Schema;
  copy->CreatedAt = createdAt;
  copy->UpdatedAt = updatedAt;
  return copy;
}

// The stored keys and filters are arrays (JSON null: none) of objects whose members may be missing;
// anything else was not written by this repository and fails the read, as a stored NULL does.
class StoredForm {
 public:
  explicit StoredForm(std::string_view column) : column_(column) {}

  const Platform::Json::Array& Items(const Value& json) const {
    static const Platform::Json::Array kNone;
    if (json.IsNull()) return kNone;
    const auto* items = json.IfArray();
    if (items == nullptr) Fail("not a JSON array");
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (!(*items)[i].IsObject()) Fail("item " + std::to_string(i) + " is not an object");
    }
    return *items;
  }

  std::string String(const Value& item, std::string_view name) const {
    const Value* member = item.Find(name);
    if (member == nullptr || member->IsNull()) return {};
    if (const auto* text = member->IfString()) return *text;
    Fail(Quoted(name) + " is not a string");
  }

  std::vector<std::string> Strings(const Value& item, std::string_view name) const {
    const Value* member = item.Find(name);
    if (member == nullptr || member->IsNull()) return {};
    const auto* items = member->IfArray();
    if (items == nullptr) Fail(Quoted(name) + " is not an array");
    std::vector<std::string> texts;
    texts.reserve(items->size());
    for (const auto& text : *items) {
      if (!text.IsString()) Fail(Quoted(name) + " holds an item that is not a string");
      texts.push_back(text.AsString());
    }
    return texts;
  }

  bool Boolean(const Value& item, std::string_view name) const {
    const Value* member = item.Find(name);
    if (member == nullptr) return false;
    if (const auto* flag = member->IfBoolean()) return *flag;
    Fail(Quoted(name) + " is not a boolean");
  }

 private:
  static std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw Platform::InvalidOperationException("The stored " + std::string(column_) +
                                              " are not in their stored form: " + what + ".");
  }

  std::string_view column_;
};

Value ReadJsonColumn(DataReader& reader, int ordinal, std::string_view column) {
  if (reader.IsDBNull(ordinal)) throw Platform::InvalidOperationException("The stored " + std::string(column) + " are NULL.");
  return reader.GetJson(ordinal);
}

// The rows as shared objects, to satisfy the batch's collection reader; the caller takes them as values.
std::vector<std::shared_ptr<EntityDefinition>> ReadDefinitions(DataReader& reader) {
  std::vector<std::shared_ptr<EntityDefinition>> definitions;
  while (reader.Read()) {
    auto definition = std::make_shared<EntityDefinition>();
    definition->Id = reader.GetGuid(0);
    definition->Name = reader.GetString(1);
    definition->Slug = reader.GetString(2);
    definition->IsActive = reader.GetBoolean(3);
    definition->Keys = EntityDefinitionRepository::KeysFromJson(ReadJsonColumn(reader, 4, "keys"));
    definition->Filters = EntityDefinitionRepository::FiltersFromJson(ReadJsonColumn(reader, 5, "filters"));
    auto schema = std::make_shared<Domains::Entities::Schema>();
    schema->Id = reader.GetGuid(6);
    definition->Schema = std::move(schema);
    definition->CreatedAt = reader.GetDateTime(7);
    if (!reader.IsDBNull(8)) definition->UpdatedAt = reader.GetDateTime(8);
    definitions.push_back(std::move(definition));
  }
  return definitions;
}

// References grouped by their parent, groups in the order their parents first appear.
using ReferenceGroups = std::vector<std::pair<Platform::Uuid, std::vector<EntityReference>>>;

void ReadReferences(DataReader& reader, ReferenceGroups& groups) {
  while (reader.Read()) {
    auto parent = reader.GetGuid(0);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& entry) { return entry.first == parent; });
    if (group == groups.end()) group = groups.insert(groups.end(), {parent, {}});
    EntityReference reference;
    reference.EntityDefinitionId = reader.GetGuid(1);
    reference.PropertyPath = reader.GetString(2);
    reference.CreatedAt = reader.GetDateTime(3);
    if (!reader.IsDBNull(4)) reference.UpdatedAt = reader.GetDateTime(4);
    group->second.push_back(std::move(reference));
  }
}

struct TableStatements {
  std::string EntityTable;
  std::string IndexTable;
  std::string Indexes;
};

[[noreturn]] void ThrowKeyError(std::string message) {
  Shared::Infrastructure::Exceptions::ThrowInvalidRequest({Shared::Infrastructure::Exceptions::ErrorDetail(std::move(message))});
}

constexpr std::size_t kMaxIdentifierBytes = 63;

// The server folds unquoted names to lower case and cuts them at 63 bytes: two names that meet there
// would name one column or one index.
void RequireDistinct(std::unordered_set<std::string>& taken, const std::string& name, const EntityKey& key,
                     std::string_view what) {
  auto folded = Platform::Text::ToLowerInvariant(name).substr(0, kMaxIdentifierBytes);
  if (!taken.insert(folded).second) {
    ThrowKeyError("Key '" + key.Name + "' gives the " + std::string(what) + " '" + folded +
                  "', which another key path already gives.");
  }
}

bool StepsIntoArray(const std::string& path) { return path.find("[*]") != std::string::npos; }

// A key whose first path steps into an array is indexed with GIN, which holds arrays only and no unique index.
void RequireIndexable(const EntityKey& key) {
  if (key.PropertyPaths.empty()) ThrowKeyError("Key '" + key.Name + "' has no property path.");
  if (!StepsIntoArray(key.PropertyPaths.front())) return;
  if (key.Unique) ThrowKeyError("Key '" + key.Name + "' cannot be unique: its first path steps into an array.");
  if (!std::all_of(key.PropertyPaths.begin(), key.PropertyPaths.end(), StepsIntoArray)) {
    ThrowKeyError("Key '" + key.Name + "' steps into an array with its first path, so each of its paths must.");
  }
}

TableStatements BuildTableStatements(const EntityDefinition& definition) {
  const auto d = EntityTableSuffix(definition.Id);
  const auto entityTable = "entity_" + d;
  const auto indexTable = entityTable + "_index";

  std::string keyColumns;
  std::string indexes;
  std::unordered_set<std::string> columnNames;
  std::unordered_set<std::string> indexNames;
  for (const auto& key : definition.Keys) {
    RequireIndexable(key);
    std::string columns;
    for (std::size_t i = 0; i < key.PropertyPaths.size(); ++i) {
      const auto column = key.GetColumnName(i);
      RequirePlainIdentifier(column);
      RequireDistinct(columnNames, column, key, "column");
      const bool isArray = StepsIntoArray(key.PropertyPaths[i]);
      keyColumns += column + " " + EntityDefinitionRepository::GetDabaseType(definition.Schema->GetPropertyType(key, i)) +
                    (isArray ? " []" : "") + " NOT NULL, ";
      columns += (columns.empty() ? "" : ",") + column;
    }
    const bool gin = StepsIntoArray(key.PropertyPaths.front());
    const auto index = "idx_" + entityTable + "_" + Platform::Text::ToLowerInvariant(RequirePlainIdentifier(key.Name));
    RequireDistinct(indexNames, index, key, "index");
    indexes += std::string("CREATE ") + (key.Unique ? "UNIQUE " : "") + "INDEX " + index + " ON " + indexTable +
               (gin ? " USING GIN" : "") + " (" + columns + (key.Unique ? ", version" : "") + ");";
  }

  return {
      "CREATE TABLE " + entityTable +
          " (entity_id UUID NOT NULL, version UUID NOT NULL, schema_id UUID NOT NULL, entity_definition_id UUID NOT NULL, "
          "is_latest BOOLEAN NOT NULL, payload JSONB NOT NULL, created_at TIMESTAMPTZ(6) NOT NULL, "
          "updated_at TIMESTAMPTZ(6) NULL, CONSTRAINT pk_" +
          entityTable + " PRIMARY KEY (entity_id, version), CONSTRAINT fk_" + entityTable +
          "_schema FOREIGN KEY (schema_id) REFERENCES schema(schema_id), CONSTRAINT fk_" + entityTable +
          "_entity_definition FOREIGN KEY (entity_definition_id) REFERENCES entity_definition(entity_definition_id))",
      "CREATE TABLE " + indexTable + " (entity_id UUID NOT NULL, version UUID NOT NULL, " + keyColumns +
          "created_at TIMESTAMPTZ(6) NOT NULL, updated_at TIMESTAMPTZ(6), CONSTRAINT pk_" + indexTable +
          " PRIMARY KEY (entity_id, version), CONSTRAINT fk_" + indexTable +
          "_$_entity_id_$_version FOREIGN KEY (entity_id, version) REFERENCES " + entityTable + " (entity_id, version))",
      std::move(indexes),
  };
}

}  // namespace

// Table names rest on the id alone, so renaming a definition does not affect them.
std::string EntityTableSuffix(const Platform::Uuid& definitionId) { return definitionId.ToHexString(); }

// Returns its own argument for use inside an expression; the reference is valid only as long as
// that string.
const std::string& RequirePlainIdentifier(const std::string& name) {
  if (!Platform::Text::IsPlainIdentifier(name)) {
    throw Platform::ArgumentException("'" + name + "' is not a plain name of letters, digits and underscores.");
  }
  return name;
}

std::string EntityDefinitionRepository::GetDabaseType(PropertyType propertyType) {
  switch (propertyType) {
    case PropertyType::Date: return "date";
    case PropertyType::DateTime: return "timestamp(6) with time zone";
    case PropertyType::Number: return "DOUBLE PRECISION";
    case PropertyType::Integer:
    // Gives the element type only, the same as for Integer. BuildTableStatements adds the
    // brackets, judging by the path and not by this type.
    case PropertyType::IntegerArray: return "INTEGER";
    case PropertyType::Guid: return "UUID";
    case PropertyType::String: return "TEXT";
    case PropertyType::Boolean: return "BOOLEAN";
    default:
      throw Platform::NotSupportedException("Type '" + Platform::Text::EnumText(propertyType) + "' is not supported.");
  }
}

// Writes the member names that KeysFromJson looks up, so stored rows depend on them. A unique key
// "ByCode" on path "code" becomes [{"Name":"ByCode","PropertyPaths":["code"],"Unique":true}], and
// an empty list becomes [] rather than null.
Value EntityDefinitionRepository::KeysToJson(const std::vector<EntityKey>& keys) {
  Platform::Json::Array array;
  array.reserve(keys.size());
  for (const auto& key : keys) {
    Platform::Json::Array paths(key.PropertyPaths.begin(), key.PropertyPaths.end());
    Platform::Json::Object object;
    object.Add("Name", Value(key.Name));
    object.Add("PropertyPaths", Value(std::move(paths)));
    object.Add("Unique", Value(key.Unique));
    array.emplace_back(std::move(object));
  }
  return Value(std::move(array));
}

Value EntityDefinitionRepository::FiltersToJson(const std::vector<EntityFilter>& filters) {
  Platform::Json::Array array;
  array.reserve(filters.size());
  for (const auto& filter : filters) {
    Platform::Json::Object object;
    object.Add("Name", Value(filter.Name));
    object.Add("PropertyPath", Value(filter.PropertyPath));
    array.emplace_back(std::move(object));
  }
  return Value(std::move(array));
}

std::vector<EntityKey> EntityDefinitionRepository::KeysFromJson(const Value& json) {
  const StoredForm form("keys");
  std::vector<EntityKey> keys;
  for (const auto& item : form.Items(json)) {
    EntityKey key;
    key.Name = form.String(item, "Name");
    key.PropertyPaths = form.Strings(item, "PropertyPaths");
    key.Unique = form.Boolean(item, "Unique");
    keys.push_back(std::move(key));
  }
  return keys;
}

std::vector<EntityFilter> EntityDefinitionRepository::FiltersFromJson(const Value& json) {
  const StoredForm form("filters");
  std::vector<EntityFilter> filters;
  for (const auto& item : form.Items(json)) {
    filters.push_back(EntityFilter{form.String(item, "Name"), form.String(item, "PropertyPath")});
  }
  return filters;
}

boost::asio::awaitable<StoredEntityDefinitions> EntityDefinitionRepository::CreateEntityDefinitionsAsync(
    const EntityDefinitions& definitions) {
  StoredEntityDefinitions created;
  auto sql = context_.WriteBatch();
  sql.Command(
         "INSERT INTO entity_definition(entity_definition_id, name, slug, is_active, keys, filters, schema_id, "
         "created_at) VALUES (@entity_definition_id, @name, @slug, @is_active, @keys, @filters, @schema_id, now()) "
         "RETURNING entity_definition_id, created_at")
      .AddParameterCollectionInsertBulk([&] { return DefinitionRows(definitions); })
      .FetchCollection(CollectWritten(
          created, [&](DataReader& reader) { return FindById(definitions, reader.GetGuid(0)); },
          [](const EntityDefinition& given, DataReader& reader) {
            return WrittenCopy(given, reader.GetDateTime(1), std::nullopt);
          }));

  std::vector<std::vector<Parameter>> references;
  for (const auto& definition : definitions) {
    for (const auto& reference : definition->References) {
      references.push_back({
          Parameter("@parent_entity_definition_id1", definition->Id),
          Parameter("@child_entity_definition_id1", reference.EntityDefinitionId),
          Parameter("@property_path1", Platform::Pg::Value(reference.PropertyPath), DbType::Text),
      });
    }
  }
  if (!references.empty()) {
    sql.Command(
           "INSERT INTO entity_definition_reference(parent_entity_definition_id, child_entity_definition_id, "
           "property_path, created_at) VALUES (@parent_entity_definition_id1, @child_entity_definition_id1, "
           "@property_path1, now()) RETURNING parent_entity_definition_id, child_entity_definition_id, created_at")
        .AddParameterCollectionInsertBulk([&] { return std::move(references); })
        .FetchCollection([](DataReader&) {});
  }
  co_await sql.ExecuteAsync();
  co_return created;
}

boost::asio::awaitable<StoredEntityDefinitions> EntityDefinitionRepository::UpdateEntityDefinitionsAsync(
    const EntityDefinitions& definitions) {
  StoredEntityDefinitions updated;
  auto sql = context_.WriteBatch();
  sql.Command(
         "UPDATE entity_definition AS ed SET name = v.name, slug = v.slug, is_active = v.is_active, keys = v.keys, "
         "filters = v.filters, schema_id = v.schema_id, updated_at = now() FROM ( VALUES (@entity_definition_id, "
         "@name, @slug, @is_active, @keys, @filters, @schema_id) ) AS v(entity_definition_id, name, slug, is_active, "
         "keys, filters, schema_id) WHERE ed.entity_definition_id = v.entity_definition_id "
         "RETURNING ed.entity_definition_id, ed.updated_at")
      .AddParameterCollectionInsertBulk([&] { return DefinitionRows(definitions); })
      .FetchCollection(CollectWritten(
          updated, [&](DataReader& reader) { return FindById(definitions, reader.GetGuid(0)); },
          [](const EntityDefinition& given, DataReader& reader) {
            return WrittenCopy(given, given.CreatedAt, reader.GetDateTime(1));
          }));
  co_await sql.ExecuteAsync();
  co_return updated;
}

boost::asio::awaitable<std::vector<EntityDefinition>> EntityDefinitionRepository::GetAsync(
    const Shared::Domains::Entities::Get<Platform::Uuid>& request) {
  using Shared::Infrastructure::Extensions::GetFilterQuery;
  auto [definitionClause, definitionParameters] = GetFilterQuery(request, "entity_definition_id", "", 1);
  auto [referenceClause, referenceParameters] = GetFilterQuery(request, "entity_definition_id", "ed", 10);

  ReferenceGroups groups;
  auto sql = context_.ReadBatch(true);
  auto rows = sql.Command("SELECT entity_definition_id, name, slug, is_active, keys, filters, schema_id, created_at, "
                          "updated_at FROM entity_definition" +
                          definitionClause)
                  .AddParameters(std::move(definitionParameters))
                  .FetchCollection(ReadDefinitions);
  sql.Command("SELECT edr.parent_entity_definition_id, edr.child_entity_definition_id, edr.property_path, "
              "edr.created_at, edr.updated_at FROM entity_definition_reference edr "
              "JOIN entity_definition ed on ed.entity_definition_id = edr.parent_entity_definition_id" +
              referenceClause)
      .AddParameters(std::move(referenceParameters))
      .FetchCollection([&](DataReader& reader) { ReadReferences(reader, groups); });
  co_await sql.ExecuteAsync();

  std::vector<EntityDefinition> definitions;
  auto read = co_await sql.GetCollectionAsync(rows);
  for (auto& row : read) definitions.push_back(std::move(*row));
  for (auto& [parent, references] : groups) {
    for (auto& definition : definitions) {
      if (definition.Id == parent) {
        definition.References = std::move(references);
        break;
      }
    }
  }
  co_return definitions;
}

void EntityDefinitionRepository::CheckEntityTables(const EntityDefinition& definition) const {
  BuildTableStatements(definition);
}

boost::asio::awaitable<void> EntityDefinitionRepository::CreateEntityTablesAsync(const EntityDefinition& definition) {
  auto statements = BuildTableStatements(definition);
  auto sql = context_.WriteBatch();
  // The index table has a foreign key to the entity table, and the indexes need the index table,
  // so the order of these commands matters.
  sql.Command(std::move(statements.EntityTable));
  sql.Command(std::move(statements.IndexTable));
  // All index statements travel as one text, which is empty for a definition without keys.
  if (!statements.Indexes.empty()) sql.Command(std::move(statements.Indexes));
  co_await sql.ExecuteAsync();
}

}  // namespace Brastoke::Infrastructure::Repositories

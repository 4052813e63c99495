/*
 * Stores and reads versioned entity instances in two PostgreSQL tables per definition:
 * `entity_<suffix>` holds payload and latest mark, `entity_<suffix>_index` the key columns
 * extracted from the payload. A write takes its table names and key columns from the first
 * instance's definition, queues its statements on one transactional batch and sends them with a
 * single ExecuteAsync. RETURNING rows are matched back to the given instances by id and version to
 * build the result. KeyColumns, KeyAssignments and AddParameterFilters walk keys and property
 * paths in the same order, which keeps column lists and parameters aligned. Reads join both
 * tables, so a filter can name key columns.
 */
#include "infrastructure/repositories/entity_instance_repository.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/text/value_text.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "shared/infrastructure/extensions/filter_query.hpp"

namespace Brastoke::Infrastructure::Repositories {
namespace {

using Domains::Entities::EntityDefinition;
using Domains::Entities::EntityInstance;
using Domains::Entities::KeyValue;
using Domains::Repositories::EntityInstances;
using Platform::Pg::DataReader;
using Platform::Pg::DbType;
using Shared::Domains::Entities::PropertyType;
using Shared::Infrastructure::Database::Parameter;

// A new definition's tables have no planner statistics until autovacuum gets to them, so the latest-mark
// UPDATE ... FROM (VALUES ...) stays a hash join over a scan of the whole entity table and every batch costs
// more than the one before. Each table pair is analysed once per process, after its first batch is in.
bool FirstWriteInProcess(const std::string& table) {
  // Function-local statics are shared by the repositories of the process, and requests on several
  // threads can arrive here together, hence the lock around the set. Entries are not removed, so a
  // table name gets true once and false from then on.
  static std::mutex mutex;
  static std::unordered_set<std::string> written;
  std::lock_guard lock(mutex);
  return written.insert(table).second;
}

// Runs beside the request, never in its way: a failure is logged by the batch and changes nothing else. It
// keeps a context of its own, as it may outlive the repository that started it.
boost::asio::awaitable<void> AnalyseAsync(RepositoryContext context, std::string tables) {
  // `true` picks the main database, where the rows were just written; the batch opens no
  // transaction.
  auto sql = context.ReadBatch(true);
  sql.Command("ANALYZE " + tables);
  try {
    co_await sql.ExecuteAsync();
  } catch (const std::exception&) {
  }
}

// The first instance speaks for the whole call: table names and key columns come from its
// definition, so the instances of one call must share it. An empty list throws before a batch is
// built. The reference stays valid as long as that instance keeps its definition.
const EntityDefinition& DefinitionOf(const EntityInstances& instances) {
  if (instances.empty()) throw Platform::InvalidOperationException("no entity instances given");
  return *instances.front()->EntityDefinition;
}

// Lists the key columns of the definition, one per property path: for columns C1 and C2, prefix
// "@" gives "@C1,@C2" and no prefix gives "C1,C2". The result is empty for a definition without
// key paths, and callers must then leave out the comma or the statement that would surround it.
std::string KeyColumns(const EntityDefinition& definition, std::string_view prefix, std::string_view suffix) {
  std::string columns;
  for (const auto& key : definition.Keys) {
    for (std::size_t i = 0; i < key.PropertyPaths.size(); ++i) {
      if (!columns.empty()) columns += ",";
      // The name becomes part of the SQL text, where no parameter can stand for it, so it passes
      // the identifier check first.
      columns.append(prefix).append(RequirePlainIdentifier(key.GetColumnName(i))).append(suffix);
    }
  }
  return columns;
}

// "C1=v.C1,C2=v.C2" for the update of the index rows.
std::string KeyAssignments(const EntityDefinition& definition) {
  std::string assignments;
  for (const auto& key : definition.Keys) {
    for (std::size_t i = 0; i < key.PropertyPaths.size(); ++i) {
      auto column = RequirePlainIdentifier(key.GetColumnName(i));
      if (!assignments.empty()) assignments += ",";
      // The target stays unqualified because PostgreSQL does not accept a table alias on the left
      // side of SET.
      assignments += column + "=v." + column;
    }
  }
  return assignments;
}

// std::to_chars without a format writes the shortest text that reads back as the same double,
// whatever the locale: 1.0 becomes "1" and 0.1 becomes "0.1". That takes at most 24 characters, so
// the buffer cannot run out and the error code needs no check.
std::string ShortestText(double number) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

// The value's text, as a date-time or UUID conversion reads it.
std::string ValueText(const KeyValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<double>(&value)) return ShortestText(*number);
  // std::get throws std::bad_variant_access for a value that holds nothing; AddParameterFilters
  // removes such values before a conversion runs.
  return std::get<bool>(value) ? "True" : "False";
}

// [[noreturn]] lets ToDate end with this call and no return statement.
[[noreturn]] void ThrowInvalidCast(std::string_view from, std::string_view to) {
  throw Platform::InvalidCastException("a key value that is a " + std::string(from) + " cannot be a " +
                                       std::string(to));
}

// Numbers pass through unchanged, text is parsed, and a boolean counts as 1 or 0.
double ToDouble(const KeyValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return Platform::Text::ParseDouble(*text);
  return std::get<bool>(value) ? 1 : 0;
}

// Rounds first and checks the range afterwards: 2.5 becomes 2, 3.5 becomes 4, and 2147483647.4 is
// still accepted as 2147483647, while 2147483647.5 rounds up to 2147483648 and throws.
std::int32_t ToInt32(const KeyValue& value) {
  if (const auto* number = std::get_if<double>(&value)) {
    double rounded = std::nearbyint(*number);  // the default rounding mode: halves to the even neighbour
    // The condition is written as a negation so that NaN, which fails both comparisons, is refused
    // too. Casting NaN or an out-of-range double to an integer would be undefined behaviour.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
      throw Platform::OverflowException("key value " + ShortestText(*number) +
                                        " is outside the range of a 32-bit integer");
    }
    return static_cast<std::int32_t>(rounded);
  }
  if (const auto* text = std::get_if<std::string>(&value)) return Platform::Text::ParseInt32(*text);
  return std::get<bool>(value) ? 1 : 0;
}

bool ToBoolean(const KeyValue& value) {
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean;
  // Both 0.0 and -0.0 give false; other numbers, NaN included, give true.
  if (const auto* number = std::get_if<double>(&value)) return *number != 0;
  return Platform::Text::ParseBoolean(std::get<std::string>(value));
}

// Accepts text alone. A number or boolean is refused by its kind here, whereas the DateTime case
// of KeyParameter turns it into text and leaves the decision to the parser.
Platform::DateTime ToDate(const KeyValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return Platform::DateTime::Parse(*text);
  ThrowInvalidCast(std::holds_alternative<double>(value) ? "number" : "boolean", "date and time");
}

// Converts every value for the column's type; an array column takes them all, another column the
// first, or the type's zero value when there is none (SQL NULL for text, which NOT NULL then refuses).
template <typename Convert>
Parameter ColumnParameter(std::string name, const std::vector<KeyValue>& values, bool isArray, DbType type,
                          Convert convert, Platform::Pg::Value zero) {
  // Array items go through the same conversion as a single value and are then taken as text for
  // FromArray. Without values the result is an empty array, and `zero` plays no part.
  if (isArray) {
    std::vector<std::optional<std::string>> items;
    items.reserve(values.size());
    for (const auto& value : values) items.push_back(Platform::Pg::Value(convert(value)).Text());
    return Parameter(std::move(name), Platform::Pg::Value::FromArray(items, type), DbType::Array | type);
  }
  // For a Number column, the values {3, 4} store 3 and no values store 0.0. `convert` runs just
  // when there is a first value.
  return Parameter(std::move(name), values.empty() ? std::move(zero) : Platform::Pg::Value(convert(values.front())),
                   type);
}

// Picks the column type, the conversion and the zero value for a property type. NumberArray and
// IntegerArray share the case of their element type because `isArray`, which comes from the
// property path, decides whether an array is built.
Parameter KeyParameter(std::string name, PropertyType type, const std::vector<KeyValue>& values, bool isArray) {
  switch (type) {
    case PropertyType::Date:
      return ColumnParameter(std::move(name), values, isArray, DbType::Timestamp, ToDate,
                             Platform::Pg::Value(Platform::DateTime::MinValue()));
    // Unlike Date, this is a timestamp with time zone, so the value carries an offset; the zero
    // value is the minimum date at offset 0.
    case PropertyType::DateTime:
      return ColumnParameter(
          std::move(name), values, isArray, DbType::TimestampTz,
          [](const KeyValue& value) { return Platform::DateTimeOffset::Parse(ValueText(value)); },
          Platform::Pg::Value(Platform::DateTimeOffset(Platform::DateTime::MinValue(), 0)));
    case PropertyType::Number:
    case PropertyType::NumberArray:
      return ColumnParameter(std::move(name), values, isArray, DbType::Double, ToDouble, Platform::Pg::Value(0.0));
    case PropertyType::Integer:
    case PropertyType::IntegerArray:
      return ColumnParameter(std::move(name), values, isArray, DbType::Integer, ToInt32,
                             Platform::Pg::Value(std::int32_t{0}));
    case PropertyType::Guid:
      return ColumnParameter(
          std::move(name), values, isArray, DbType::Uuid,
          [](const KeyValue& value) { return Platform::Uuid::Parse(ValueText(value)); },
          Platform::Pg::Value(Platform::Uuid::Empty()));
    case PropertyType::String:
      return ColumnParameter(std::move(name), values, isArray, DbType::Text, ValueText, Platform::Pg::Value::Null());
    case PropertyType::Boolean:
      return ColumnParameter(std::move(name), values, isArray, DbType::Boolean, ToBoolean, Platform::Pg::Value(false));
    default:
      throw Shared::Infrastructure::Exceptions::TechnicalException(
          "Type not supported AddParameterByValueType: propertyType");
  }
}

// Each instance belongs to the definition whose tables were read (the row's definition and schema ids
// are that definition's). The reader runs within the caller's batch, so it refers to the caller's pointer:
// a copy of its own would be one more write to a reference count that every reading thread shares.
auto InstanceReader(const std::shared_ptr<const EntityDefinition>& definition) {
  return [&definition](DataReader& reader) {
    EntityInstances instances;
    while (reader.Read()) {
      auto instance = std::make_shared<EntityInstance>();
      // Column positions follow the SELECT list in GetAsync: 0 entity id, 1 version, 4 payload, 5
      // creation time, 6 update time. Reordering that list means changing these numbers as well.
      instance->Id = reader.GetGuid(0);
      instance->Version = reader.GetGuid(1);
      instance->EntityDefinition = definition;
      instance->Payload = reader.GetJson(4);
      instance->CreatedAt = reader.GetDateTime(5);
      // The insert does not set updated_at, so NULL has to be tested before the column is read.
      if (!reader.IsDBNull(6)) instance->UpdatedAt = reader.GetDateTime(6);
      instances.push_back(std::move(instance));
    }
    return instances;
  };
}

// A new instance object carrying what the caller gave, as the write operations yield it.
std::shared_ptr<EntityInstance> WrittenCopy(const EntityInstance& given) {
  // The timestamps are left for the caller to fill from the returned row. The definition is shared
  // with the given instance, not cloned.
  auto copy = std::make_shared<EntityInstance>();
  copy->Id = given.Id;
  copy->Version = given.Version;
  copy->EntityDefinition = given.EntityDefinition;
  copy->Payload = given.Payload;
  return copy;
}

// Rows come back matched by entity and version: one call may write several versions of one entity.
const EntityInstance* FindVersion(const EntityInstances& instances, const Platform::Uuid& id,
                                  const Platform::Uuid& version) {
  // The scan is linear, so matching n returned rows costs up to n * n comparisons. The pointer is
  // borrowed from `instances`; on nullptr CollectWritten skips the row.
  for (const auto& instance : instances) {
    if (instance->Id == id && instance->Version == version) return instance.get();
  }
  return nullptr;
}

// The last listed version of each entity: it alone keeps the latest mark, even when the call writes
// several versions of one entity (each would otherwise clear the other's mark).
EntityInstances LastVersionOfEachEntity(const EntityInstances& instances) {
  EntityInstances last;
  std::unordered_set<Platform::Uuid> seen;
  // Walking backwards meets the last version of an entity first. For [A1, B1, A2] it keeps A2 and
  // B1 and skips A1; the final reverse restores the listed order, [B1, A2].
  for (auto it = instances.rbegin(); it != instances.rend(); ++it) {
    if (seen.insert((*it)->Id).second) last.push_back(*it);
  }
  std::reverse(last.begin(), last.end());
  return last;
}

// Returns a callable that builds one parameter row per instance when it is invoked. It owns its
// list of pointers, so a temporary such as the result of LastVersionOfEachEntity can be passed in.
template <typename MakeRow>
auto Rows(EntityInstances instances, MakeRow makeRow) {
  return [instances = std::move(instances), makeRow] {
    std::vector<std::vector<Parameter>> rows;
    rows.reserve(instances.size());
    for (const auto& instance : instances) rows.push_back(makeRow(*instance));
    return rows;
  };
}

}  // namespace

// Reads the values at each key path from the payload and appends one parameter per path, in the
// order in which KeyColumns names the columns. A path that yields no value still gets a parameter,
// since the statement has a placeholder for it.
void EntityInstanceRepository::AddParameterFilters(std::vector<Parameter>& parameters, const EntityInstance& instance) {
  const auto& definition = *instance.EntityDefinition;
  std::vector<KeyValue> values;
  for (const auto& key : definition.Keys) {
    for (std::size_t i = 0; i < key.PropertyPaths.size(); ++i) {
      const auto& path = key.PropertyPaths[i];
      values.clear();
      EntityInstance::GetEntityValues(instance.Payload, path, values);
      // Empty values count as missing: a single-value column falls back to its zero value, and an
      // array column receives just the remaining items. The conversions have no branch for them.
      std::erase_if(values, [](const KeyValue& value) { return std::holds_alternative<std::monostate>(value); });
      auto type = definition.Schema->GetPropertyType(key, i);
      // The path decides, not the property type: one containing "[*]" can match many values and
      // fills an array column, even if it matches one value or none.
      bool isArray = path.find("[*]") != std::string::npos;
      parameters.push_back(KeyParameter("@" + key.GetColumnName(i), type, values, isArray));
    }
  }
}

// Queues three statements in one transaction: the entity rows, their index rows, then the clearing
// of older latest marks. If one fails, the exception leaves through ExecuteAsync and no result is
// returned.
boost::asio::awaitable<EntityInstances> EntityInstanceRepository::CreateEntityInstancesAsync(
    const EntityInstances& instances) {
  context_.Logger().Debug("BEGIN CreateEntityInstancesAsync");
  const auto& definition = DefinitionOf(instances);
  const auto table = "entity_" + EntityTableSuffix(definition.Id);
  const auto columns = KeyColumns(definition, "", "");
  const auto placeholders = KeyColumns(definition, "@", "");

  EntityInstances created;
  auto sql = context_.WriteBatch();
  // New rows go in with is_latest = true, several versions of one entity included; the third
  // statement sorts that out. now() is the transaction's start time in PostgreSQL, so an entity
  // row and its index row get the same created_at.
  sql.Command("INSERT INTO " + table +
              " (entity_id, version, entity_definition_id, schema_id, is_latest, payload, created_at) "
              "VALUES (@entity_id, @version, @entity_definition_id, @schema_id, true, @payload, now()) "
              "RETURNING entity_id, created_at, version")
      .AddParameterCollectionInsertBulk(Rows(instances, [](const EntityInstance& instance) {
        return std::vector<Parameter>{
            Parameter("@entity_id", instance.Id),
            Parameter("@version", instance.Version),
            Parameter("@entity_definition_id", instance.EntityDefinition->Id),
            Parameter("@schema_id", instance.EntityDefinition->Schema->Id),
            Parameter("@payload", Platform::Pg::Value(instance.Payload), DbType::Json),
        };
      }))
      .FetchCollection(CollectWritten(
          created, [&](DataReader& reader) { return FindVersion(instances, reader.GetGuid(0), reader.GetGuid(2)); },
          [](const EntityInstance& given, DataReader& reader) {
            auto copy = WrittenCopy(given);
            // The statement returns no updated_at, so the caller's value is kept, while CreatedAt
            // comes from the database.
            copy->UpdatedAt = given.UpdatedAt;
            copy->CreatedAt = reader.GetDateTime(1);
            return copy;
          }));
  // Without key columns the extra ", " disappears and the row holds id, version and creation time.
  // It is inserted even so, because GetAsync finds an entity row just through its index row.
  sql.Command("INSERT INTO " + table + "_index(entity_id, version, created_at" + (columns.empty() ? "" : ", " + columns) +
              ") VALUES (@entity_id, @version, now()" + (placeholders.empty() ? "" : ", " + placeholders) + ")")
      .AddParameterCollectionInsertBulk(Rows(instances, [](const EntityInstance& instance) {
        std::vector<Parameter> row{Parameter("@entity_id", instance.Id), Parameter("@version", instance.Version)};
        AddParameterFilters(row, instance);
        return row;
      }));
  // Has to follow the insert, or new rows would escape it. With v1 stored and v2 and v3 written in
  // this call, the row for v3 clears v1 and v2 and leaves v3 as the latest. The cleared rows also
  // get a new updated_at.
  sql.Command("UPDATE " + table +
              " AS e SET is_latest = false, updated_at = now() FROM ( VALUES (@entity_id1, @version1) ) "
              "AS v(entity_id, version) WHERE e.entity_id = v.entity_id AND e.version <> v.version")
      .AddParameterCollectionInsertBulk(Rows(LastVersionOfEachEntity(instances), [](const EntityInstance& instance) {
        return std::vector<Parameter>{Parameter("@entity_id1", instance.Id), Parameter("@version1", instance.Version)};
      }))
      .PlanEachTime();
  co_await sql.ExecuteAsync();
  // Asked after the batch has succeeded: a failed batch throws above and leaves the table
  // unmarked, so a later create can still start the analysis. The copied context keeps references
  // to the two database contexts, which must therefore outlive the detached run.
  if (FirstWriteInProcess(table)) {
    boost::asio::co_spawn(co_await boost::asio::this_coro::executor,
                          AnalyseAsync(context_, table + ", " + table + "_index"), boost::asio::detached);
  }
  co_return created;
}

// Overwrites the payload of stored versions in place and leaves the latest mark alone. A version
// that is not stored returns no row and is absent from the result, which can thus be shorter than
// the input; its order is that of the returned rows.
boost::asio::awaitable<EntityInstances> EntityInstanceRepository::UpdateEntityInstancesAsync(
    const EntityInstances& instances) {
  context_.Logger().Debug("BEGIN UpdateEntityInstancesAsync");
  const auto& definition = DefinitionOf(instances);
  const auto table = "entity_" + EntityTableSuffix(definition.Id);
  const auto columns = KeyColumns(definition, "", "");

  EntityInstances updated;
  auto sql = context_.WriteBatch();
  sql.Command("UPDATE " + table +
              " AS e SET payload = v.payload, updated_at = now() FROM ( VALUES (@entity_id1, @version1, @payload1) ) "
              "AS v(entity_id, version, payload) WHERE e.entity_id = v.entity_id AND e.version = v.version "
              "RETURNING e.entity_id, e.created_at, e.updated_at, e.version")
      .AddParameterCollectionInsertBulk(Rows(instances, [](const EntityInstance& instance) {
        return std::vector<Parameter>{
            Parameter("@entity_id1", instance.Id),
            Parameter("@version1", instance.Version),
            Parameter("@payload1", Platform::Pg::Value(instance.Payload), DbType::Json),
        };
      }))
      .FetchCollection(CollectWritten(
          updated, [&](DataReader& reader) { return FindVersion(instances, reader.GetGuid(0), reader.GetGuid(3)); },
          [](const EntityInstance& given, DataReader& reader) {
            auto copy = WrittenCopy(given);
            copy->CreatedAt = reader.GetDateTime(1);
            copy->UpdatedAt = reader.GetDateTime(2);
            return copy;
          }));
  // The key columns are derived from the payload, so they change in the same transaction as it
  // does. Without key columns the SET list would be empty, which is not valid SQL, so the
  // statement is left out.
  if (!columns.empty()) {
    sql.Command("UPDATE " + table + "_index AS e SET " + KeyAssignments(definition) +
                " FROM ( VALUES (@entity_id2, @version2, " + KeyColumns(definition, "@", "") +
                ") ) AS v(entity_id, version, " + columns +
                ") WHERE e.entity_id = v.entity_id AND e.version = v.version")
        .AddParameterCollectionInsertBulk(Rows(instances, [](const EntityInstance& instance) {
          std::vector<Parameter> row{Parameter("@entity_id2", instance.Id), Parameter("@version2", instance.Version)};
          AddParameterFilters(row, instance);
          return row;
        }));
  }
  co_await sql.ExecuteAsync();
  co_return updated;
}

// Returns the versions that match the request from the tables of `definition`. The inner join on
// id and version drops an entity row that has no index row.
boost::asio::awaitable<EntityInstances> EntityInstanceRepository::GetAsync(
    const Shared::Domains::Entities::Get<Platform::Uuid>& request,
    const std::shared_ptr<const EntityDefinition>& definition, bool useMainDatabase) {
  context_.Logger().Debug("GetAsync");
  const auto table = "entity_" + EntityTableSuffix(definition->Id);
  // The id column is qualified because both joined tables have an entity_id. Clause and parameters
  // belong together and must go into the same command.
  auto [clause, parameters] = Shared::Infrastructure::Extensions::GetFilterQuery(request, "e.entity_id", "", 1);
  auto sql = context_.ReadBatch(useMainDatabase);
  auto rows = sql.Command(Platform::Text::Concat({"SELECT e.entity_id, e.version, e.entity_definition_id, e.schema_id, "
                                                  "e.payload, e.created_at, e.updated_at FROM ",
                                                  table, " e JOIN ", table,
                                                  "_index ei ON ei.entity_id = e.entity_id AND ei.version = e.version",
                                                  clause}))
                  .AddParameters(std::move(parameters))
                  .FetchCollection(InstanceReader(definition));
  // `rows` is a handle to the result: the batch has to run before the collection is fetched
  // through it.
  co_await sql.ExecuteAsync();
  auto instances = co_await sql.GetCollectionAsync(rows);
  context_.Logger().Debug("END GetAsync");
  co_return instances;
}

}  // namespace Brastoke::Infrastructure::Repositories

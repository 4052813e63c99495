/*
 * Creates, updates and reads entity definitions, each bound to its stored schema. Writes check the
 * key names and replace each schema by the stored one before the repository writes; a create then
 * also makes the entity tables. Reads resolve references recursively: ReadAsync loads definitions
 * into a ReadGraph and ResolveAsync calls back into it for each referenced definition not already
 * being resolved. GetAsync hands out pointers that share the graph, which keeps all the referenced
 * definitions alive.
 */
#include "application/services/entity_definition_service.hpp"

#include <algorithm>
#include <deque>

#include "platform/errors/exceptions.hpp"
#include "platform/text/identifier.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"

namespace Brastoke::Application::Services {

using boost::asio::awaitable;
using Domains::Entities::EntityDefinition;
using Domains::Repositories::EntityDefinitions;
using Domains::Repositories::StoredEntityDefinitions;
using Shared::Domains::Entities::ComparationOperator;
using Shared::Domains::Entities::FieldType;
using Shared::Domains::Entities::Filter;
using Shared::Domains::Entities::Get;
using Shared::Domains::Entities::PropertyType;
using Shared::Infrastructure::Exceptions::ErrorDetail;

namespace {

// Never returns, so callers can take the first element of a result right after their emptiness
// check.
[[noreturn]] void ThrowNotStored(std::string_view what, const Platform::Uuid& id) {
  throw Platform::InvalidOperationException("No stored " + std::string(what) + " has the id " + id.ToString() + ".");
}

}  // namespace

/// Every definition one read resolved, the referenced ones included: references view definitions held
/// here, and the definitions the read yields share this owner, so a cycle of references owns nothing.
/// `Path` holds the definitions whose references are being resolved.
struct EntityDefinitionService::ReadGraph {
  // A deque, because appending at its end leaves existing elements in place: nested reads add
  // definitions while `Path`, references and outer reads hold pointers to earlier ones. A vector
  // could reallocate and leave those dangling.
  std::deque<EntityDefinition> Definitions;
  std::vector<const EntityDefinition*> Path;

  // Null when no definition with this id is being resolved. Finished definitions are not found: if
  // A refers to B and C, and C to B, then B is read twice and held as two objects.
  const EntityDefinition* OnPath(const Platform::Uuid& id) const {
    const auto found = std::find_if(Path.begin(), Path.end(), [&](const auto* item) { return item->Id == id; });
    return found == Path.end() ? nullptr : *found;
  }
};

// The repository and the schema service are held by reference and must outlive this object.
// `fields_` lists the fields by which reads type their filters; ResolveAsync relies on its "id"
// entry.
EntityDefinitionService::EntityDefinitionService(
    Domains::Repositories::IEntityDefinitionRepository& entityDefinitionRepository, ISchemaService& schemaService,
    Platform::Logging::Logger logger)
    : entityDefinitionRepository_(entityDefinitionRepository),
      schemaService_(schemaService),
      logger_(std::move(logger)),
      fields_{FieldType{"id", "entity_definition_id", PropertyType::Guid, false},
              FieldType{"name", "name", PropertyType::String, false},
              FieldType{"slug", "slug", PropertyType::String, false}} {}

// Collects every bad name before throwing, so one answer reports them all. A key named "a-b" gives
// one message, and each of its bad paths adds another.
void EntityDefinitionService::ValidateKeyNames(const EntityDefinitions& definitions) {
  std::vector<ErrorDetail> messages;
  for (const auto& definition : definitions) {
    for (const auto& key : definition->Keys) {
      if (!Platform::Text::IsPlainIdentifier(key.Name)) {
        messages.emplace_back("Key name '" + key.Name + "' of entity definition '" + definition->Name +
                              "' must consist of letters, digits and underscores only.");
      }
      for (std::size_t i = 0; i < key.PropertyPaths.size(); ++i) {
        const auto segment = key.ColumnSegment(i);
        // An empty segment is let through; only a segment that has text must be a plain
        // identifier.
        if (!segment.empty() && !Platform::Text::IsPlainIdentifier(segment)) {
          messages.emplace_back("Key path '" + key.PropertyPaths[i] + "' of key '" + key.Name +
                                "' must end in a name of letters, digits and underscores only.");
        }
      }
    }
  }
  if (!messages.empty()) Shared::Infrastructure::Exceptions::ThrowInvalidRequest(std::move(messages));
}

awaitable<std::shared_ptr<const Domains::Entities::Schema>> EntityDefinitionService::StoredSchemaAsync(
    const Platform::Uuid& schemaId) {
  std::vector<Platform::Uuid> ids{schemaId};
  auto schemas = co_await schemaService_.GetByIdsAsync(std::move(ids), true);
  // The service reports an unknown id by an empty result, which becomes an exception here, so
  // callers always get a schema.
  if (schemas.empty()) ThrowNotStored("schema", schemaId);
  co_return schemas.front();
}

// Each definition must arrive with a schema object, of which only the id is used; the stored
// schema then takes its place. An id that is not stored throws, and both callers run this before
// they write.
awaitable<void> EntityDefinitionService::BindStoredSchemasAsync(const EntityDefinitions& definitions) {
  for (const auto& definition : definitions) definition->Schema = co_await StoredSchemaAsync(definition->Schema->Id);
}

awaitable<StoredEntityDefinitions> EntityDefinitionService::CreateEntityDefinitionsAsync(
    const EntityDefinitions& definitions) {
  logger_.Information("CreateEntitiesDefinitionAsync");
  ValidateKeyNames(definitions);
  for (const auto& definition : definitions) {
    // Only empty ids are filled, so an id chosen by the caller is kept. The caller sees the new id
    // too, as the definitions are shared pointers.
    if (definition->Id.IsEmpty()) definition->Id = Platform::Uuid::NewVersion7();
  }
  co_await BindStoredSchemasAsync(definitions);
  // The definitions are committed before their tables exist and cannot be removed: refuse now what the
  // table statements would refuse because of the definitions themselves.
  for (const auto& definition : definitions) entityDefinitionRepository_.CheckEntityTables(*definition);
  auto created = co_await entityDefinitionRepository_.CreateEntityDefinitionsAsync(definitions);
  // Works from the definitions the repository returned, one at a time and in order; an exception
  // ends the loop before the later tables.
  for (const auto& definition : created) co_await entityDefinitionRepository_.CreateEntityTablesAsync(*definition);
  co_return created;
}

// Unlike a create, this gives no ids and makes no tables.
awaitable<StoredEntityDefinitions> EntityDefinitionService::UpdateEntityDefinitionsAsync(
    const EntityDefinitions& definitions) {
  logger_.Information("UpdateEntityDefinitionsAsync");
  ValidateKeyNames(definitions);
  co_await BindStoredSchemasAsync(definitions);
  co_return co_await entityDefinitionRepository_.UpdateEntityDefinitionsAsync(definitions);
}

awaitable<StoredEntityDefinitions> EntityDefinitionService::GetAsync(std::optional<Get<Platform::Uuid>> request) {
  // Shared from the start, because the returned pointers become its owners.
  auto graph = std::make_shared<ReadGraph>();
  auto read = co_await ReadAsync(std::move(request), *graph);
  StoredEntityDefinitions definitions;
  definitions.reserve(read.size());
  // Each pointer aims at one definition but owns the whole graph, so keeping a single result keeps
  // everything it refers to.
  for (const auto* definition : read) definitions.emplace_back(graph, definition);
  co_return definitions;
}

// Returns only the definitions this request matched; referenced ones are added to `graph` and
// reached through the references. The pointers are valid only while the graph lives.
awaitable<std::vector<EntityDefinition*>> EntityDefinitionService::ReadAsync(std::optional<Get<Platform::Uuid>> request,
                                                                             ReadGraph& graph) {
  logger_.Information("GetAsync");
  // No request means a default one, without filters of its own.
  if (!request) request.emplace();
  // Has to precede the repository call, which receives the typed filters.
  Shared::Infrastructure::Extensions::SetFiltersType(*request, fields_);
  auto read = co_await entityDefinitionRepository_.GetAsync(*request);
  std::vector<EntityDefinition*> definitions;
  // The whole result moves into the graph first, so the pointers used below are already final when
  // nested reads append more.
  for (auto& definition : read) definitions.push_back(&graph.Definitions.emplace_back(std::move(definition)));
  for (auto* definition : definitions) {
    definition->Schema = co_await StoredSchemaAsync(definition->Schema->Id);
    // Pushed before its references are resolved, so a definition that refers to itself is found;
    // popped afterwards, so the next one does not take it for an ancestor.
    graph.Path.push_back(definition);
    for (auto& reference : definition->References) co_await ResolveAsync(reference, graph);
    graph.Path.pop_back();
  }
  co_return definitions;
}

// Points the reference at a definition in the graph. For A to B to A, B is read while A is on the
// path, and B's reference back finds A there, so the graph holds two definitions.
awaitable<void> EntityDefinitionService::ResolveAsync(Domains::Entities::EntityReference& reference, ReadGraph& graph) {
  // A definition being resolved further up is reused as it stands, so a cycle ends here.
  if (const auto* resolving = graph.OnPath(reference.EntityDefinitionId)) {
    // The definition found may still have unresolved references; they are filled in the same
    // object before the outermost read returns.
    reference.EntityDefinition = resolving;
    co_return;
  }
  Filter byId;
  byId.Field = "id";
  byId.Operator = ComparationOperator::EQ;
  byId.Value = reference.EntityDefinitionId.ToString();
  std::optional<Get<Platform::Uuid>> request(std::in_place, std::move(byId));
  // Reads the child with its own schema and references, so the recursion goes as deep as the
  // longest chain of references.
  const auto children = co_await ReadAsync(std::move(request), graph);
  // A reference to a definition that is not stored fails the whole read rather than staying unset.
  if (children.empty()) ThrowNotStored("entity definition", reference.EntityDefinitionId);
  reference.EntityDefinition = children.front();
}

}  // namespace Brastoke::Application::Services

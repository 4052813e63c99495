/*
 * Writes and reads entity instances, whose payloads are JSON documents that must match the schema
 * of their entity definition. A write first groups the batch by slug and attaches the cached
 * definition and schema to each instance, then validates every payload, and only then calls the
 * repository once per definition. A read binds the filter fields, fetches the instances and
 * expands their references by reading the referenced instances through the same path. Validation
 * uses that expansion too, on a payload that is put back afterwards. The instances are shared
 * pointers, so ids, versions and definitions set here are visible to the caller.
 */
#include "application/services/entity_instance_service.hpp"

#include <algorithm>

#include "jsonschema/registry.hpp"
#include "jsonschema/schema.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"
#include "shared/infrastructure/extensions/json_extensions.hpp"

namespace Brastoke::Application::Services {

using boost::asio::awaitable;
using Domains::Entities::EntityDefinition;
using Domains::Entities::EntityInstance;
using Domains::Entities::EntityReference;
using Domains::Repositories::EntityInstances;
using Platform::Json::Value;
using Shared::Domains::Entities::ComparationOperator;
using Shared::Domains::Entities::FieldType;
using Shared::Domains::Entities::Filter;
using Shared::Domains::Entities::Get;
using Shared::Domains::Entities::PropertyType;
using Shared::Domains::Entities::Query;
using Shared::Infrastructure::Exceptions::ErrorDetail;

/// The definitions of a batch, one per distinct slug in order of first appearance, and for each
/// instance the position of its definition.
struct EntityInstanceService::Grouped {
  // Positions match the slug list given to the cache, because `DefinitionOf` was computed against
  // that list before the lookup.
  std::vector<std::shared_ptr<const EntityDefinition>> Definitions;
  // Runs parallel to the batch: slugs a, b, a give the definitions of a and b and the positions 0,
  // 1, 0.
  std::vector<std::size_t> DefinitionOf;

  // Keeps batch order within the group. With positions 0, 1, 0, definition 0 yields the first and
  // third instances. The pointers are copied, not the instances, so a change made through the
  // group also reaches the batch.
  EntityInstances Group(const EntityInstances& instances, std::size_t definition) const {
    EntityInstances group;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (DefinitionOf[i] == definition) group.push_back(instances[i]);
    }
    return group;
  }
};

namespace {

// Builds a query holding a single equality filter. The reference lookup puts two of these under
// one `And`, so that id and version must both match.
Query EqualsQuery(std::string field, Platform::Uuid value) {
  Filter filter;
  filter.Field = std::move(field);
  filter.Operator = ComparationOperator::EQ;
  filter.Value = value;
  Query query;
  query.Filter = std::move(filter);
  return query;
}

// Gives every message one shape, for example "Path: /properties/age/type, Location: /age : Key:
// type, Error: ...". The path points into the schema and the location into the payload.
std::string ErrorLine(const JsonSchema::EvaluationResults& result, std::string_view keyword,
                      std::string_view message) {
  std::string line = "Path: ";
  line.append(result.EvaluationPath()).append(", Location: ").append(result.InstanceLocation());
  line.append(" : Key: ").append(keyword).append(", Error: ").append(message);
  return line;
}

// The messages that failing keywords left on results that also hold nested results, which
// GetErrorsDetail passes over ("required" beside the evaluated "properties", for instance).
void AppendOwnKeywordLines(const JsonSchema::EvaluationResults& result, std::vector<std::string>& lines) {
  // A valid result ends the walk, so messages nested below a branch that passed as a whole are not
  // reported.
  if (result.IsValid()) return;
  for (const auto& [keyword, message] : result.Errors()) lines.push_back(ErrorLine(result, keyword, message));
  for (const auto& detail : result.Details()) AppendOwnKeywordLines(detail, lines);
}

// The nodes at `segments` under `node`: a segment ending in "[*]" steps into each item of the array
// that its name holds. Throws KeyNotFoundException for a missing member and InvalidOperationException
// for a node of the wrong kind.
void CollectNodes(Value& node, const std::vector<std::string>& segments, std::size_t index, std::vector<Value*>& nodes) {
  // All segments are consumed, so this node is the target. For the segments "items[*]" and
  // "product", a payload with two items yields two nodes, in array order.
  if (index == segments.size()) {
    nodes.push_back(&node);
    return;
  }
  std::string_view segment = segments[index];
  // The marker is cut off before the lookup, since the payload's member is named "items", not
  // "items[*]".
  const bool eachItem = segment.ends_with("[*]");
  if (eachItem) segment.remove_suffix(3);
  if (!node.IsObject()) {
    throw Platform::InvalidOperationException("The payload has no object where the reference path reads '" +
                                              std::string(segment) + "'.");
  }
  auto* member = node.AsObject().Find(segment);
  if (member == nullptr) {
    throw Platform::KeyNotFoundException("The payload has no member '" + std::string(segment) +
                                         "' on the reference path.");
  }
  if (!eachItem) return CollectNodes(*member, segments, index + 1, nodes);
  if (!member->IsArray()) {
    throw Platform::InvalidOperationException("The payload member '" + std::string(segment) +
                                              "' on the reference path is not an array.");
  }
  // An empty array adds no nodes and is no error, unlike a missing member. The collected pointers
  // point into the caller's tree, so they hold only while the arrays and objects around them keep
  // their place.
  for (auto& item : member->AsArray()) CollectNodes(item, segments, index + 1, nodes);
}

// Reads one id out of a reference object. The path serves only the error message, so that a wrong
// payload can be traced to the reference that names it.
Platform::Uuid ReferenceMember(const Value& reference, std::string_view name, const std::string& path) {
  if (!reference.IsObject()) {
    throw Platform::InvalidOperationException("The reference at '" + path + "' is not an object.");
  }
  return Platform::Uuid::ParseExact(reference.At(name).AsString());
}

// Writes its payload back when the expansion for a validation is over, whatever the outcome.
class PayloadRestorer {
 public:
  // Copies the payload, because the expansion moves it out of the instance and changes it. The
  // instance is held by reference and must outlive this object.
  explicit PayloadRestorer(EntityInstance& instance) : instance_(instance), kept_(instance.Payload) {}
  // Copying is ruled out because two restorers for one instance would both write to its payload
  // when they end.
  PayloadRestorer(const PayloadRestorer&) = delete;
  PayloadRestorer& operator=(const PayloadRestorer&) = delete;
  ~PayloadRestorer() { instance_.Payload = std::move(kept_); }

 private:
  EntityInstance& instance_;
  Value kept_;
};

}  // namespace

// The two fields set up here are open to filtering for every definition. `SetFiltersType` appends
// them to the fields that come from the definition itself.
EntityInstanceService::EntityInstanceService(Domains::Repositories::IEntityInstanceRepository& entityInstanceRepository,
                                             Cache::EntityDefinitionCache& entityDefinitionCache,
                                             Cache::SchemaCache& schemaCache, Platform::Logging::Logger logger)
    : entityInstanceRepository_(entityInstanceRepository),
      entityDefinitionCache_(entityDefinitionCache),
      schemaCache_(schemaCache),
      logger_(std::move(logger)),
      fields_{FieldType{"id", "e.entity_id", PropertyType::Guid, false},
              FieldType{"version", "e.version", PropertyType::Guid, false}} {}

// Must run before validation and before any write: the request's definition may carry only a slug,
// while the later steps read its schema, references and keys. Afterwards each instance holds the
// cached definition in place of the one it arrived with.
awaitable<EntityInstanceService::Grouped> EntityInstanceService::GroupByDefinitionAsync(
    const EntityInstances& instances) {
  std::vector<std::string> slugs;
  Grouped grouped;
  grouped.DefinitionOf.reserve(instances.size());
  for (const auto& instance : instances) {
    // Checked here because the slug is read through this pointer just below. One such instance
    // fails the whole batch before any cache lookup.
    if (instance->EntityDefinition == nullptr) {
      throw Platform::InvalidOperationException("An entity instance names no entity definition.");
    }
    const auto& slug = instance->EntityDefinition->Slug;
    auto found = std::find(slugs.begin(), slugs.end(), slug);
    // `insert` returns an iterator to the new element, so the position computed below is right
    // even when the vector has reallocated.
    if (found == slugs.end()) found = slugs.insert(slugs.end(), slug);
    grouped.DefinitionOf.push_back(static_cast<std::size_t>(found - slugs.begin()));
  }
  grouped.Definitions = co_await entityDefinitionCache_.GetBySlugsAsync(std::move(slugs));
  // Each instance takes the cached definition of its own slug, with the cached schema of that definition.
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const auto& definition = grouped.Definitions[grouped.DefinitionOf[i]];
    instances[i]->EntityDefinition = definition;
    std::vector<Platform::Uuid> schemaIds{definition->Schema->Id};
    auto schemas = co_await schemaCache_.GetByIdsAsync(std::move(schemaIds));
    // The definition is the shared cached object, so the schema stored here is seen by every
    // holder of that definition, not just by this instance.
    definition->Schema.Store(std::move(schemas.front()));
  }
  co_return grouped;
}

awaitable<EntityInstances> EntityInstanceService::CreateEntityInstancesAsync(const EntityInstances& instances) {
  logger_.Information("BEGIN CreateMasterDataAsync");
  auto grouped = co_await GroupByDefinitionAsync(instances);
  for (const auto& instance : instances) {
    // Ids are set before validation because its messages start with the entity id, and because id
    // and version identify the instance when a reference leads back to it. Values already present
    // are kept.
    if (instance->Id.IsEmpty()) instance->Id = Platform::Uuid::NewVersion7();
    if (instance->Version.IsEmpty()) instance->Version = Platform::Uuid::NewVersion7();
  }
  // The whole batch is checked before the first write, so a single invalid payload keeps every
  // instance from being stored.
  co_await ValidateUpsertEntityInstancesThrowExceptionAsync(instances);
  EntityInstances created;
  // The repository receives instances of one definition per call. A batch with slugs a, b, a
  // therefore comes back as the group of a followed by the group of b, not in request order.
  for (std::size_t definition = 0; definition < grouped.Definitions.size(); ++definition) {
    auto stored = co_await entityInstanceRepository_.CreateEntityInstancesAsync(grouped.Group(instances, definition));
    created.insert(created.end(), stored.begin(), stored.end());
  }
  co_return created;
}

awaitable<EntityInstances> EntityInstanceService::UpdateEntityInstancesAsync(const EntityInstances& instances) {
  logger_.Information("BEGIN UpdateMasterDataAsync");
  auto grouped = co_await GroupByDefinitionAsync(instances);
  co_await ValidateUpsertEntityInstancesThrowExceptionAsync(instances);
  EntityInstances updated;
  for (std::size_t definition = 0; definition < grouped.Definitions.size(); ++definition) {
    auto group = grouped.Group(instances, definition);
    // Decides for the group as a whole. If one of three instances has no version, all three go to
    // the create call, and the two that have a version keep it.
    const bool newVersions =
        std::any_of(group.begin(), group.end(), [](const auto& instance) { return instance->Version.IsEmpty(); });
    if (newVersions) {
      for (const auto& instance : group) {
        if (!instance->Version.IsEmpty()) continue;
        // Without an id too it is a new entity: under the empty id, unrelated instances sent this way
        // would become versions of one entity and hide each other.
        if (instance->Id.IsEmpty()) instance->Id = Platform::Uuid::NewVersion7();
        instance->Version = Platform::Uuid::NewVersion7();
      }
    }
    EntityInstances stored;
    if (newVersions) {
      stored = co_await entityInstanceRepository_.CreateEntityInstancesAsync(group);
    } else {
      stored = co_await entityInstanceRepository_.UpdateEntityInstancesAsync(group);
    }
    updated.insert(updated.end(), stored.begin(), stored.end());
  }
  co_return updated;
}

awaitable<EntityInstances> EntityInstanceService::GetAsync(std::optional<Get<Platform::Uuid>> request,
                                                           std::string slug) {
  ExpansionPath path;
  co_return co_await GetAsync(std::move(request), std::move(slug), path);
}

// Carries the expansion path through nested reads. The public overload starts with an empty path;
// the expansion of references passes its own, so that cycles and depth are tracked across all
// levels.
awaitable<EntityInstances> EntityInstanceService::GetAsync(std::optional<Get<Platform::Uuid>> request,
                                                           std::string slug, ExpansionPath& path) {
  logger_.Debug("BEGIN GetAsync");
  if (!request) request.emplace();
  if (!request->Meta) request->Meta.emplace();
  // A request without pagination gets a limit of 50, while one that has pagination with a limit of
  // zero or less gets 100. The first case is already positive when the next line tests it.
  if (!request->Meta->Pagination) request->Meta->Pagination.emplace().Limit = 50;
  if (request->Meta->Pagination->Limit <= 0) request->Meta->Pagination->Limit = 100;
  std::vector<std::string> slugs{std::move(slug)};
  auto definitions = co_await entityDefinitionCache_.GetBySlugsAsync(std::move(slugs));
  const auto definition = std::move(definitions.front());
  // Has to precede the repository call, which receives the request with its filter fields bound to
  // columns and types.
  SetFiltersType(*request, *definition);
  auto instances = co_await entityInstanceRepository_.GetAsync(*request, definition, true);
  if (!definition->References.empty()) {
    for (const auto& instance : instances) co_await PopulateReferencesDataAsync(*instance, kExpandForRead, path);
  }
  co_return instances;
}

void EntityInstanceService::SetFiltersType(Get<Platform::Uuid>& request, const EntityDefinition& definition) const {
  logger_.Debug("BEGIN SetFiltersType");
  const auto schema = definition.Schema.Load();
  std::vector<FieldType> fields;
  fields.reserve(definition.Filters.size() + fields_.size());
  for (const auto& filter : definition.Filters) {
    // Starts with no column and type `None`; a filter whose path is in none of the keys stays that
    // way. The last flag is true for a path that runs through an array, such as "items[*].code".
    FieldType field{filter.Name, "", PropertyType::None, filter.PropertyPath.find("[*]") != std::string::npos};
    for (const auto& key : definition.Keys) {
      const auto path = std::find(key.PropertyPaths.begin(), key.PropertyPaths.end(), filter.PropertyPath);
      if (path == key.PropertyPaths.end()) continue;
      // The position of the path inside the key selects both the column name and the property
      // type, so the two always describe the same part of the key. The first key that contains the
      // path wins.
      const auto index = static_cast<std::size_t>(path - key.PropertyPaths.begin());
      field.ColumnName = key.GetColumnName(index);
      field.PropertyType = schema->GetPropertyType(key, index);
      break;
    }
    fields.push_back(std::move(field));
  }
  fields.insert(fields.end(), fields_.begin(), fields_.end());
  Shared::Infrastructure::Extensions::SetFiltersType(request, fields);
  logger_.Debug("END SetFiltersType");
}

// Expects instances that already went through `GroupByDefinitionAsync`, since it reads the
// definition and its schema without a check. An empty batch passes.
awaitable<void> EntityInstanceService::ValidateUpsertEntityInstancesThrowExceptionAsync(
    const EntityInstances& instances) {
  logger_.Information("BEGIN ValidateUpsertMasterDataThrowException");
  std::vector<ErrorDetail> messages;
  for (const auto& instance : instances) {
    auto lines = co_await ValidateAsync(*instance);
    for (auto& line : lines) messages.emplace_back(std::move(line));
  }
  if (!messages.empty()) Shared::Infrastructure::Exceptions::ThrowInvalidRequest(std::move(messages));
}

awaitable<std::vector<std::string>> EntityInstanceService::ValidateAsync(EntityInstance& instance) {
  // Declared first so that it is destroyed last: the messages below are written from the expanded
  // payload, and the original returns only when the coroutine body ends, by return or by
  // exception.
  PayloadRestorer restorer(instance);
  // Loaded once, so the evaluation and the error messages refer to the same schema even if another
  // call stores a new one during the awaits.
  const auto schema = instance.EntityDefinition->Schema.Load();
  JsonSchema::EvaluationOptions options;
  // `GetErrorsDetail` descends through nested results, so it depends on the hierarchical form.
  options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
  options.requireFormatValidation = true;
  std::unordered_set<std::string> registered;
  // Referenced schemas must be in the registry before `Evaluate` runs, because that is where a
  // "$ref" to another document is resolved.
  co_await RecursiveRegisterRefsAsync(options, schema->Definition, registered);
  co_await PopulateReferencesDataAsync(instance, kExpandForValidation);
  const auto result = JsonSchema::Schema::FromJson(schema->Definition).Evaluate(instance.Payload, options);
  std::vector<std::string> messages;
  if (result.IsValid()) co_return messages;

  auto lines = GetErrorsDetail(result);
  // An invalid payload is refused even when no failing leaf carries a message.
  if (lines.empty()) AppendOwnKeywordLines(result, lines);
  const auto prefix = "EntityId: " + instance.Id.ToString();
  for (const auto& line : lines) messages.push_back(prefix + ", ErrorDetail: " + line);
  // The payload is shown as it was evaluated, with references expanded, so the locations in the
  // lines above can be found in it. These two messages are added for every invalid result, so the
  // list is never empty for a refused payload.
  messages.push_back(prefix + ", EntityMasterData: " + Platform::Json::Write(instance.Payload));
  messages.push_back(prefix + ", SchemaDefinition: " + Platform::Json::Write(schema->Definition));
  co_return messages;
}

std::vector<std::string> EntityInstanceService::GetErrorsDetail(const JsonSchema::EvaluationResults& result) {
  std::vector<std::string> lines;
  // Only leaves contribute lines. A result with details passes on what its failing children report
  // and leaves out its own errors; if nothing is found this way, the caller falls back to
  // `AppendOwnKeywordLines`.
  if (result.HasDetails()) {
    for (const auto& detail : result.Details()) {
      if (detail.IsValid()) continue;
      auto nested = GetErrorsDetail(detail);
      lines.insert(lines.end(), std::make_move_iterator(nested.begin()), std::make_move_iterator(nested.end()));
    }
    return lines;
  }
  for (const auto& [keyword, message] : result.Errors()) lines.push_back(ErrorLine(result, keyword, message));
  return lines;
}

// Walks depth first: each "$ref" is looked up as a definition id, its schema registered, and that
// schema's own references followed with the same `registered` set.
awaitable<void> EntityInstanceService::RecursiveRegisterRefsAsync(JsonSchema::EvaluationOptions& options,
                                                                  const Value& document,
                                                                  std::unordered_set<std::string>& registered) {
  for (const auto& value : Shared::Infrastructure::Extensions::FindPropertiesByName(document, "$ref")) {
    auto text = value.IsString() ? value.AsString() : Platform::Json::Write(value);
    std::vector<std::string> definitionIds{std::move(text)};
    auto schemas = co_await schemaCache_.GetByDefinitionIdsAsync(std::move(definitionIds));
    const auto schema = std::move(schemas.front());
    // A schema registered once is not walked again, so a "$ref" chain that comes back ends.
    if (!registered.insert(schema->DefinitionId).second) continue;
    options.schemaRegistry.Register(JsonSchema::Schema::FromJson(schema->Definition));
    co_await RecursiveRegisterRefsAsync(options, schema->Definition, registered);
  }
}

// Starts an expansion with an empty path, so the given instance is the outermost one.
awaitable<void> EntityInstanceService::PopulateReferencesDataAsync(EntityInstance& instance, int mode) {
  ExpansionPath path;
  co_await PopulateReferencesDataAsync(instance, mode, path);
}

awaitable<void> EntityInstanceService::PopulateReferencesDataAsync(EntityInstance& instance, int mode,
                                                                   ExpansionPath& path) {
  logger_.Debug("BEGIN PopulateReferencesAsync");
  const auto definition = instance.EntityDefinition;
  // Leaves before the payload is moved out and before the depth check, so an instance without
  // references never counts as a level.
  if (definition->References.empty()) co_return;
  // The path holds the enclosing instances: with 32 of them on it, a further instance whose
  // definition has references fails here. This bounds long chains that contain no cycle.
  if (path.size() >= kMaxExpansionDepth) {
    throw Platform::InvalidOperationException("Entity references are nested deeper than " +
                                              std::to_string(kMaxExpansionDepth) + " levels.");
  }
  // If A refers to B and B back to A, the path is A, B while B is expanded; the reference to A is
  // found on it and stays as it is.
  path.emplace_back(instance.Id, instance.Version);
  // Each reference object is read from the node it stands in, so the payload itself becomes the tree.
  auto tree = std::move(instance.Payload);
  // Nodes are collected anew for each reference, because expanding an earlier one replaces objects
  // in the tree.
  for (const EntityReference& reference : definition->References) {
    std::vector<Value*> nodes;
    CollectNodes(tree, Shared::Infrastructure::Extensions::SkipRootIndicatorAndSplitPath(reference.PropertyPath), 0,
                 nodes);
    // Each reference object names its own instance (an array path reaches one per item).
    for (auto* node : nodes) {
      const auto id = ReferenceMember(*node, "id", reference.PropertyPath);
      const auto version = ReferenceMember(*node, "version", reference.PropertyPath);
      // An instance already being expanded further up stays a reference object, so a cycle ends.
      if (std::find(path.begin(), path.end(), std::pair{id, version}) != path.end()) continue;
      if (reference.EntityDefinition == nullptr) {
        throw Platform::InvalidOperationException("The reference at '" + reference.PropertyPath +
                                                  "' has no resolved entity definition.");
      }
      Get<Platform::Uuid> request;
      request.Query.And.push_back(EqualsQuery("id", id));
      request.Query.And.push_back(EqualsQuery("version", version));
      // The nested read expands the references of what it finds, always in read form. `mode`
      // therefore shapes only the objects replaced directly in this instance's payload.
      auto found = co_await GetAsync(std::move(request), reference.EntityDefinition->Slug, path);
      if (found.empty()) {
        throw Platform::InvalidOperationException("The entity instance " + id.ToString() + " of version " +
                                                  version.ToString() + " referenced at '" + reference.PropertyPath +
                                                  "' does not exist.");
      }
      auto& referenced = *found.front();
      // A schema describes the referenced data in place of the reference, so validation puts in
      // the bare payload. Readers also get the id and version, which would otherwise be lost with
      // the replaced object.
      if (mode == kExpandForValidation) {
        *node = std::move(referenced.Payload);
      } else {
        Platform::Json::Object expanded;
        expanded.Add("id", Value(referenced.Id.ToString()));
        expanded.Add("version", Value(referenced.Version.ToString()));
        expanded.Add("payload", std::move(referenced.Payload));
        *node = Value(std::move(expanded));
      }
    }
  }
  // Removes this instance so that a sibling reference may expand it again; only ancestors block an
  // expansion. An exception skips this step, but it also ends the outermost call that owns the
  // path.
  path.pop_back();
  instance.Payload = std::move(tree);
}

}  // namespace Brastoke::Application::Services

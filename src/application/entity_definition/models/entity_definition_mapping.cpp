/*
 * Converts between the request and response items and the domain definitions. Inbound,
 * ToEntityDefinitions walks the list, and ConvertEach handles each nested list with a small
 * converter for its element type; strings and path lists are moved, so the request is used up.
 * Every step passes an ItemPath along, which lets a missing member be reported by its full
 * position. Outbound, ToResponse copies from a const definition and leaves that definition
 * unchanged.
 */
#include "application/entity_definition/models/entity_definition_mapping.hpp"

#include <string>
#include <string_view>

#include "application/mapping/required_member.hpp"

namespace Brastoke::Application::EntityDefinition::Models {

namespace {

using Domains::Entities::EntityFilter;
using Domains::Entities::EntityKey;
using Domains::Entities::EntityReference;
using Mapping::RequiredMember;

/// An item of a list inside the request ("EntityDefinitions[0].Keys[1]"), to name its members in the
/// failures of the mapping; the text is built only for a failure.
struct ItemPath {
  // Null for an item of the outermost list; otherwise a non-owning pointer to the enclosing item,
  // which must outlive this one.
  const ItemPath* Parent;
  std::string_view List;
  std::size_t Position;

  std::string Text() const {
    // Recurses to the outermost list first. For position 1 of "Keys" under position 0 of
    // "EntityDefinitions", the parent yields "EntityDefinitions[0]", then ".Keys" and "[1]" are
    // appended.
    std::string text = Parent == nullptr ? std::string(List) : Parent->Text() + "." + std::string(List);
    return text + "[" + std::to_string(Position) + "]";
  }
  auto Member(std::string_view member) const {
    // The returned callable captures `this` and a view, not copies, so it may be called only while
    // this ItemPath and the member text are alive.
    return [this, member] { return Text() + "." + std::string(member); };
  }
};

// Converts a required nested list in order, throwing before any element is touched when the list
// is absent; an empty list gives an empty vector. The element type of the result is whatever
// `convert` returns.
template <typename Dto, typename Convert>
auto ConvertEach(std::optional<std::vector<Dto>>& items, const ItemPath& item, std::string_view list,
                 Convert&& convert) {
  auto& dtos = RequiredMember(items, item.Member(list));
  std::vector<std::invoke_result_t<Convert&, Dto&, const ItemPath&>> converted;
  converted.reserve(dtos.size());
  // The ItemPath built for each element is a temporary that points to `item`; both live until
  // `convert` returns, so a converter must not keep the path.
  for (std::size_t i = 0; i < dtos.size(); ++i)
    converted.push_back(convert(dtos[i], ItemPath{&item, list, i}));
  return converted;
}

// Moves the name and the path list out of the DTO. An empty path list passes, since only absence
// is checked.
EntityKey ToKey(KeyDto& dto, const ItemPath& path) {
  EntityKey key;
  key.Name = std::move(RequiredMember(dto.Name, path.Member("Name")));
  key.PropertyPaths = std::move(RequiredMember(dto.PropertyPaths, path.Member("PropertyPaths")));
  key.Unique = dto.Unique;
  return key;
}

EntityFilter ToFilter(FilterDto& dto, const ItemPath& path) {
  EntityFilter filter;
  filter.Name = std::move(RequiredMember(dto.Name, path.Member("Name")));
  filter.PropertyPath = std::move(RequiredMember(dto.PropertyPath, path.Member("PropertyPath")));
  return filter;
}

EntityReference ToReference(EntityReferenceDto& dto, const ItemPath& path) {
  EntityReference reference;
  reference.EntityDefinitionId = dto.EntityDefinitionId;
  reference.PropertyPath = std::move(RequiredMember(dto.PropertyPath, path.Member("PropertyPath")));
  return reference;
}

// Builds one definition and consumes the item's strings and lists. The order of the RequiredMember
// calls decides which absence is reported: an item lacking both slug and keys fails on "Slug".
std::shared_ptr<Domains::Entities::EntityDefinition> ToEntityDefinition(EntityDefinitionRequest& item,
                                                                        const ItemPath& path,
                                                                        bool withReferences) {
  auto definition = std::make_shared<Domains::Entities::EntityDefinition>();
  definition->Id = item.Id;
  definition->IsActive = item.IsActive;
  definition->Name = std::move(RequiredMember(item.Name, path.Member("Name")));
  definition->Slug = std::move(RequiredMember(item.Slug, path.Member("Slug")));
  auto schema = std::make_shared<Domains::Entities::Schema>();
  schema->Id = item.SchemaId;
  definition->Schema.Store(std::move(schema));
  definition->Keys = ConvertEach(item.Keys, path, "Keys", ToKey);
  definition->Filters = ConvertEach(item.Filters, path, "Filters", ToFilter);
  // Presence is tested here because ConvertEach throws on an absent list. That makes references
  // the one list an item may leave out, though a reference that is present still needs its path.
  if (withReferences && item.EntityReferences) {
    definition->References = ConvertEach(item.EntityReferences, path, "EntityReferences", ToReference);
  }
  return definition;
}

}  // namespace

// Stops at the first incomplete item and returns nothing. Items before it have already been moved
// from by then, so the same list cannot be converted again after a failure.
EntityDefinitions ToEntityDefinitions(std::optional<std::vector<EntityDefinitionRequest>>& items,
                                      bool withReferences) {
  auto& requested = RequiredMember(items, "EntityDefinitions");
  EntityDefinitions definitions;
  definitions.reserve(requested.size());
  for (std::size_t i = 0; i < requested.size(); ++i) {
    definitions.push_back(
        ToEntityDefinition(requested[i], ItemPath{nullptr, "EntityDefinitions", i}, withReferences));
  }
  return definitions;
}

EntityDefinitionResponse ToResponse(const Domains::Entities::EntityDefinition& definition,
                                    bool withUpdatedAt) {
  // Must come first: the schema is dereferenced below for its id.
  if (!definition.Schema) Mapping::ThrowMissingMember("Schema");
  EntityDefinitionResponse response;
  response.Id = definition.Id;
  response.Name = definition.Name;
  response.Slug = definition.Slug;
  response.SchemaId = definition.Schema->Id;
  response.IsActive = definition.IsActive;
  // Creates the list even when there is nothing to put in it, so a definition without keys shows
  // an empty list, not an absent one. The same holds for filters, while EntityReferences is never
  // set and stays absent.
  auto& keys = response.Keys.emplace();
  keys.reserve(definition.Keys.size());
  for (const auto& key : definition.Keys) keys.push_back(KeyDto{key.Name, key.PropertyPaths, key.Unique});
  auto& filters = response.Filters.emplace();
  filters.reserve(definition.Filters.size());
  for (const auto& filter : definition.Filters)
    filters.push_back(FilterDto{filter.Name, filter.PropertyPath});
  response.CreatedAt = definition.CreatedAt;
  if (withUpdatedAt) response.UpdatedAt = definition.UpdatedAt;
  return response;
}

std::vector<EntityDefinitionResponse> ToResponses(const StoredEntityDefinitions& definitions,
                                                  bool withUpdatedAt) {
  std::vector<EntityDefinitionResponse> responses;
  responses.reserve(definitions.size());
  // Each pointer is dereferenced without a test, so the stored list must hold no null entries. One
  // definition without a schema fails the whole conversion.
  for (const auto& definition : definitions) responses.push_back(ToResponse(*definition, withUpdatedAt));
  return responses;
}

}  // namespace Brastoke::Application::EntityDefinition::Models

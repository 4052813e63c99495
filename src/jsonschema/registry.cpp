/*
 * Indexes compiled schemas by location and by document URI so that references can be looked up.
 * Register fills both maps; the two lookups return null for an unknown key.
 */
#include "jsonschema/registry.hpp"

#include "jsonschema/compiled.hpp"

namespace JsonSchema {

void Registry::Register(const Schema& schema) {
  const auto& compiled = schema.Compiled();
  // Both maps hold raw pointers into this document; the shared pointer kept here keeps them valid.
  documents_.push_back(compiled);
  for (const auto& node : compiled->nodes) locations_.emplace(node.location, &node);
  // emplace keeps an existing entry, so a node's own location wins over an alias.
  for (const auto& [key, node] : compiled->aliases) locations_.emplace(key, node);
  for (const auto& uri : compiled->documentUris) documentsByUri_.emplace(uri, compiled.get());
}

const Detail::Node* Registry::Find(const std::string& locationKey) const {
  auto found = locations_.find(locationKey);
  return found == locations_.end() ? nullptr : found->second;
}

const Detail::Compiled* Registry::FindDocument(std::string_view uri) const {
  auto found = documentsByUri_.find(std::string(uri));
  return found == documentsByUri_.end() ? nullptr : found->second;
}

}  // namespace JsonSchema

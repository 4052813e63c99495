#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "jsonschema/schema.hpp"

namespace JsonSchema {

namespace Detail {
struct Node;
struct Compiled;
}  // namespace Detail

/// Compiled schemas by URI. Nothing is ever fetched: a reference resolves only to what was registered.
class Registry {
 public:
  /// Registers the schema under its base URI (and retrieval URI) and every embedded resource under its "$id".
  /// A URI registered before keeps its first schema.
  void Register(const Schema& schema);

  const Detail::Node* Find(const std::string& locationKey) const;
  const Detail::Compiled* FindDocument(std::string_view uri) const;
  const std::vector<std::shared_ptr<const Detail::Compiled>>& Documents() const noexcept {
    return documents_;
  }

 private:
  std::vector<std::shared_ptr<const Detail::Compiled>> documents_;
  std::unordered_map<std::string, const Detail::Node*> locations_;
  std::unordered_map<std::string, const Detail::Compiled*> documentsByUri_;
};

}  // namespace JsonSchema

/*
 * Holds the resources of a module in memory and hands out their names and bytes, and turns stored
 * UTF-8 bytes into script text.
 */
#include "platform/migrations/sql_script.hpp"

#include <algorithm>

#include "platform/errors/exceptions.hpp"

namespace Platform::Migrations {

std::string Utf8(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // The bytes EF BB BF 41 give "A"; without the mark the bytes are copied unchanged.
  if (bytes.starts_with(kByteOrderMark)) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  return std::string(bytes);
}

Module::Module(std::string name, std::filesystem::path file, std::vector<EmbeddedResource> resources,
               std::shared_ptr<const void> keepAlive)
    : name_(std::move(name)),
      file_(std::move(file)),
      resources_(std::move(resources)),
      keepAlive_(std::move(keepAlive)) {}

std::vector<std::string> Module::GetManifestResourceNames() const {
  std::vector<std::string> names;
  names.reserve(resources_.size());
  for (const auto& resource : resources_) {
    names.push_back(resource.Name);
  }
  return names;
}

// Linear search; the first of two equal names wins. The reference points into the module and is
// valid only while that lives.
const std::string& Module::GetManifestResource(std::string_view name) const {
  auto found = std::ranges::find(resources_, name, &EmbeddedResource::Name);
  if (found == resources_.end()) {
    throw KeyNotFoundException("Module " + name_ + " has no resource " + std::string(name));
  }
  return found->Bytes;
}

}  // namespace Platform::Migrations

/*
 * Collects scripts from the modules: each resource whose name passes the filter is decoded and
 * given the common options, then the list is sorted by name.
 */
#include "platform/migrations/embedded_resource_script_provider.hpp"

#include <algorithm>

#include "platform/errors/exceptions.hpp"

namespace Platform::Migrations {

EmbeddedResourceScriptProvider::EmbeddedResourceScriptProvider(Modules modules, Filter filter, Encoding encoding,
                                                               SqlScriptOptions options)
    : modules_(std::move(modules)), filter_(std::move(filter)), encoding_(encoding), options_(options) {
  // GetScripts calls both functions without a test, so missing ones are refused here.
  if (!filter_) {
    throw ArgumentNullException("filter");
  }
  if (encoding_ == nullptr) {
    throw ArgumentNullException("encoding");
  }
}

std::vector<SqlScript> EmbeddedResourceScriptProvider::GetScripts(ConnectionManager&) {
  std::vector<SqlScript> scripts;
  for (const auto& module : modules_) {
    for (const auto& name : module->GetManifestResourceNames()) {
      if (filter_(name)) {
        scripts.push_back({name, encoding_(module->GetManifestResource(name)), options_});
      }
    }
  }
  // Stable, so equal names from two modules keep the modules' order.
  std::ranges::stable_sort(scripts, {}, &SqlScript::Name);
  return scripts;
}

}  // namespace Platform::Migrations

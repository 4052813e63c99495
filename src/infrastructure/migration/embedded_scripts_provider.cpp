/*
 * Turns the SQL resources embedded in a set of modules into an ordered list of migration scripts.
 * Both providers go through the modules, keep the resource names that the filter accepts and
 * decode their content with the given encoding. EmbeddedScriptsProvider arranges the names by a
 * sort list and numbers the scripts by position; HistoricEmbeddedScriptsProvider strips
 * "Historic." from the names, orders by what is left and gives all scripts the same options.
 * Neither uses the connection manager.
 */
#include "infrastructure/migration/embedded_scripts_provider.hpp"

#include <algorithm>
#include <utility>

#include "platform/errors/exceptions.hpp"

namespace Brastoke::Infrastructure::Migrations {
namespace {

using Platform::Migrations::Module;
using Platform::Migrations::SqlScript;

// Checked at construction, so that GetScripts can call both without testing them again.
void RequireFilterAndEncoding(const ScriptsProviderBase::NamePredicate& filter,
                              Platform::Migrations::Encoding encoding) {
  if (!filter) {
    throw Platform::ArgumentNullException("filter");
  }
  if (encoding == nullptr) {
    throw Platform::ArgumentNullException("encoding");
  }
}

// The search resumes where the text was cut, so a match that begins before the cut is not found.
// `part` must not be empty, or the loop would never end.
std::string RemoveAll(std::string text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

}  // namespace

EmbeddedScriptsProvider::EmbeddedScriptsProvider(Platform::Migrations::Modules assemblies, NamePredicate filter,
                                                 Platform::Migrations::Encoding encoding,
                                                 Platform::Migrations::SqlScriptOptions sqlScriptOptions,
                                                 std::vector<std::string> scriptsSort)
    : assemblies_(std::move(assemblies)),
      filter_(std::move(filter)),
      encoding_(encoding),
      sqlScriptOptions_(sqlScriptOptions),
      scriptsSort_(std::move(scriptsSort)) {
  // Checks the members, because the filter parameter has already been moved from.
  RequireFilterAndEncoding(filter_, encoding_);
}

std::vector<SqlScript> EmbeddedScriptsProvider::GetScripts(Platform::Migrations::ConnectionManager&) {
  // Remembers the module of each name, since the sorting below works on bare names and the content
  // must still be fetched from the right module.
  std::vector<std::pair<std::string, const Module*>> origins;
  for (const auto& module : assemblies_) {
    for (auto& name : module->GetManifestResourceNames()) {
      if (filter_(name)) {
        origins.emplace_back(std::move(name), module.get());
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& [name, module] : origins) {
    names.push_back(name);
  }
  // Gives ScriptsSort a starting order that does not depend on the order of modules or resources.
  std::ranges::sort(names);
  names = ScriptsSort(std::move(names), scriptsSort_);

  std::vector<SqlScript> scripts;
  for (std::size_t position = 0; position < names.size(); ++position) {
    const auto& name = names[position];
    // Relies on ScriptsSort returning only names that it was given, since the search result is
    // dereferenced directly.
    const Module& module = *std::ranges::find(origins, name, &decltype(origins)::value_type::first)->second;
    // The second option is the script's place counted from 1, so three scripts get 1, 2 and 3 in
    // sorted order.
    scripts.push_back({name, encoding_(module.GetManifestResource(name)),
                       {sqlScriptOptions_.ScriptType, static_cast<int>(position) + 1}});
  }
  return scripts;
}

HistoricEmbeddedScriptsProvider::HistoricEmbeddedScriptsProvider(
    Platform::Migrations::Modules assemblies, ScriptsProviderBase::NamePredicate filter,
    Platform::Migrations::Encoding encoding, Platform::Migrations::SqlScriptOptions sqlScriptOptions)
    : assemblies_(std::move(assemblies)),
      filter_(std::move(filter)),
      encoding_(encoding),
      sqlScriptOptions_(sqlScriptOptions) {
  RequireFilterAndEncoding(filter_, encoding_);
}

std::vector<SqlScript> HistoricEmbeddedScriptsProvider::GetScripts(Platform::Migrations::ConnectionManager&) {
  std::vector<SqlScript> scripts;
  for (const auto& module : assemblies_) {
    for (const auto& name : module->GetManifestResourceNames()) {
      if (filter_(name)) {
        // The content is fetched by the full resource name; only the script's name is shortened,
        // "App.Historic.001.sql" becoming "App.001.sql".
        scripts.push_back({RemoveAll(name, "Historic."), encoding_(module->GetManifestResource(name)), sqlScriptOptions_});
      }
    }
  }
  // Sorts by the shortened names; scripts whose names have become equal keep the order in which
  // they were found.
  std::ranges::stable_sort(scripts, {}, &SqlScript::Name);
  return scripts;
}

}  // namespace Brastoke::Infrastructure::Migrations

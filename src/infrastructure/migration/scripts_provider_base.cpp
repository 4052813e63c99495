/*
 * Supplies the name matching and reordering for script providers; ScriptsSort selects names with
 * the predicate that ByName builds.
 */
#include "infrastructure/migration/scripts_provider_base.hpp"

#include <algorithm>
#include <ranges>

namespace Brastoke::Infrastructure::Migrations {
namespace {

bool EqualIgnoringCase(char left, char right) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(left) == lower(right);
}

}  // namespace

std::vector<std::string> ScriptsProviderBase::ScriptsSort(std::vector<std::string> names,
                                                          const std::vector<std::string>& patterns) {
  std::vector<std::string> front;
  for (const auto& pattern : patterns) {
    std::ranges::copy_if(names, std::back_inserter(front), ByName(pattern));
  }
  // Each front entry removes one occurrence from the rest: names a, b, c with patterns b, c leave
  // a, and the result is b, c, a.
  for (const auto& name : front) {
    if (auto found = std::ranges::find(names, name); found != names.end()) {
      names.erase(found);
    }
  }
  names.insert(names.begin(), front.begin(), front.end());
  return names;
}

ScriptsProviderBase::NamePredicate ScriptsProviderBase::ByName(std::string pattern) {
  return [pattern = std::move(pattern)](std::string_view name) {
    // An empty pattern needs its own test: searching for it returns an empty range, which would
    // read as no match.
    return pattern.empty() || !std::ranges::search(name, pattern, EqualIgnoringCase).empty();
  };
}

}  // namespace Brastoke::Infrastructure::Migrations

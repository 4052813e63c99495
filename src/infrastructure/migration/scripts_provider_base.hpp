#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/migrations/sql_script.hpp"

namespace Brastoke::Infrastructure::Migrations {

class ScriptsProviderBase : public Platform::Migrations::IScriptProvider {
 public:
  using NamePredicate = std::function<bool(std::string_view)>;

  /// Moves the names that match a pattern to the front, pattern by pattern; a name matching several
  /// patterns appears once per pattern there.
  static std::vector<std::string> ScriptsSort(std::vector<std::string> names, const std::vector<std::string>& patterns);

  /// Holds for a name that contains the pattern as plain text, ignoring ASCII letter case.
  static NamePredicate ByName(std::string pattern);
};

}  // namespace Brastoke::Infrastructure::Migrations

/*
 * Tells the kinds of migration script apart by the words in their resource names, so that each
 * provider can pick its own.
 */
#include "infrastructure/migration/script_filters.hpp"

namespace Brastoke::Infrastructure::Migrations {
namespace {

bool Contains(std::string_view name, std::string_view word) { return name.find(word) != std::string_view::npos; }

}  // namespace

bool IsHistoricScript(std::string_view name) { return Contains(name, "Historic"); }

// One listed word anywhere in the name is enough to reject it.
bool IsOrdinaryScript(std::string_view name) {
  return !Contains(name, "Historic") && !Contains(name, "StoredProcedures") && !Contains(name, "Tables") &&
         !Contains(name, "Functions");
}

bool IsRunAlwaysScript(std::string_view name) {
  return Contains(name, "Functions") || Contains(name, "StoredProcedures");
}

}  // namespace Brastoke::Infrastructure::Migrations

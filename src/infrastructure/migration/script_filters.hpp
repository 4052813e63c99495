#pragma once

#include <string_view>

namespace Brastoke::Infrastructure::Migrations {

// Plain, case-sensitive containment tests on resource names. A name holding "Tables" and none of the
// other words passes no filter: such scripts never run.

/// Run once, in the runner's default run group.
bool IsHistoricScript(std::string_view name);
/// Run once, in run groups 1, 2, 3, ... by position.
bool IsOrdinaryScript(std::string_view name);
/// Run on every migration.
bool IsRunAlwaysScript(std::string_view name);

}  // namespace Brastoke::Infrastructure::Migrations

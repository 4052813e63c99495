#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/migrations/sql_script.hpp"

namespace Brastoke::Infrastructure::Migrations {

/// The executable's own scripts: the module "Brastoke.Migrations".
std::shared_ptr<const Platform::Migrations::Module> ProgramModule();

/// The folder of the executable.
std::filesystem::path BaseFolder();

/// The modules that carry scripts: those already loaded whose names begin with "Brastoke.Migrations"
/// (any letter case), then every "*.Migrations.so" file directly inside each existing folder, in order,
/// unless a collected module came from the same file. A file that does not load as a module is skipped.
Platform::Migrations::Modules CollectModules(const std::vector<std::filesystem::path>& folders);

}  // namespace Brastoke::Infrastructure::Migrations

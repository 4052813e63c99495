#include "infrastructure/migration/migration_modules.hpp"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string>

#include "migrations/migration_module.h"
#include "platform/text/text_case.hpp"

namespace Brastoke::Infrastructure::Migrations {
namespace {

using Platform::Migrations::EmbeddedResource;
using Platform::Migrations::Module;
using Platform::Migrations::Modules;

constexpr std::string_view kProgramModuleName = "Brastoke.Migrations";
constexpr std::string_view kModuleSuffix = ".Migrations.so";
constexpr std::string_view kLibrarySuffix = ".so";

std::filesystem::path ExecutablePath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::string PathKey(const std::filesystem::path& file) {
  std::error_code ignored;
  return Platform::Text::ToLowerAscii(std::filesystem::weakly_canonical(file, ignored).string());
}

// The function reports the number of scripts through count. Contents are copied by size, so they
// need no terminator and may hold zero bytes.
std::vector<EmbeddedResource> ReadScripts(VeltraneMigrationScriptsFunction list) {
  std::size_t count = 0;
  const VeltraneMigrationScript* scripts = list(&count);
  std::vector<EmbeddedResource> resources;
  for (std::size_t i = 0; i < count; ++i) {
    resources.push_back({scripts[i].name, std::string(reinterpret_cast<const char*>(scripts[i].bytes), scripts[i].size)});
  }
  return resources;
}

std::string ModuleName(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  if (name.ends_with(kLibrarySuffix)) {
    name.resize(name.size() - kLibrarySuffix.size());
  }
  return name;
}

/// `flags` adds RTLD_NOLOAD to take only a library that is already loaded.
std::shared_ptr<const Module> LoadModule(const std::filesystem::path& file, int flags = 0) {
  // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call. The
  // deleter tests for null because a shared_ptr built with a deleter calls it even for a null
  // handle.
  std::shared_ptr<void> library(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | flags), [](void* handle) {
    if (handle != nullptr) {
      dlclose(handle);
    }
  });
  if (library == nullptr) {
    return nullptr;
  }
  auto list = reinterpret_cast<VeltraneMigrationScriptsFunction>(dlsym(library.get(), VELTRANE_MIGRATION_SCRIPTS_SYMBOL));
  if (list == nullptr) {
    return nullptr;
  }
  // std::move is only a cast here, so library still holds the handle while ReadScripts reads the
  // library's memory.
  return std::make_shared<const Module>(ModuleName(file), file, ReadScripts(list), std::move(library));
}

std::vector<std::filesystem::path> LoadedLibraries() {
  std::vector<std::filesystem::path> files;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        // The main program is listed with an empty name; ProgramModule already stands for it.
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') {
          static_cast<std::vector<std::filesystem::path>*>(data)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &files);
  return files;
}

Modules LoadedModules() {
  Modules modules{ProgramModule()};
  for (const auto& file : LoadedLibraries()) {
    if (Platform::Text::StartsWithIgnoreAsciiCase(ModuleName(file), kProgramModuleName)) {
      if (auto module = LoadModule(file, RTLD_NOLOAD)) {
        modules.push_back(std::move(module));
      }
    }
  }
  return modules;
}

std::vector<std::filesystem::path> ModuleFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error) && entry.path().filename().string().ends_with(kModuleSuffix)) {
      // dlopen searches the library path for a name without a slash; an absolute path names
      // exactly this file.
      files.push_back(std::filesystem::absolute(entry.path(), error));
    }
  }
  // Directory order is unspecified, so sorting keeps the module order the same from run to run.
  std::ranges::sort(files);
  return files;
}

bool CollectedFrom(const Modules& modules, const std::filesystem::path& file) {
  const auto key = PathKey(file);
  return std::ranges::any_of(modules, [&key](const auto& module) { return PathKey(module->File()) == key; });
}

}  // namespace

std::filesystem::path BaseFolder() { return ExecutablePath().parent_path(); }

std::shared_ptr<const Module> ProgramModule() {
  static const auto module = [] {
    return std::make_shared<const Module>(std::string(kProgramModuleName), ExecutablePath(),
                                          ReadScripts(&BrastokeMigrationsScripts));
  }();
  return module;
}

Modules CollectModules(const std::vector<std::filesystem::path>& folders) {
  Modules modules = LoadedModules();
  for (const auto& folder : folders) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      continue;
    }
    for (const auto& file : ModuleFiles(folder)) {
      // modules grows during the loop, so this also catches a file already taken from an earlier
      // folder.
      if (CollectedFrom(modules, file)) {
        continue;
      }
      if (auto module = LoadModule(file)) {
        modules.push_back(std::move(module));
      }
    }
  }
  return modules;
}

}  // namespace Brastoke::Infrastructure::Migrations

/*
 * Checks which migration modules are collected from a list of folders, using copies of one real
 * shared library under different names in a temporary folder. The program's own module comes
 * first, followed by those of each folder in the order given.
 */
#include "infrastructure/migration/migration_modules.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Brastoke::Infrastructure::Migrations::CollectModules;
using Platform::Migrations::Modules;

constexpr const char* kFixtureName = "Brastoke.Migrations.Fixture.Migrations";

class ModuleFolder : public ::testing::Test {
 protected:
  // The process id keeps test processes running at the same time apart. The copies differ in name
  // and place: "Unrelated" lacks the Migrations ending, "deeper" is a subfolder that is not
  // listed, and "Broken" has a fitting name but is no library.
  ModuleFolder() : root_(fs::temp_directory_path() / ("migration_modules_" + std::to_string(getpid()))) {
    fs::create_directories(root_ / "modules" / "deeper");
    fs::copy_file(FIXTURE_MODULE_FILE, root_ / (std::string(kFixtureName) + ".so"));
    fs::copy_file(FIXTURE_MODULE_FILE, root_ / "modules" / "Other.Migrations.so");
    fs::copy_file(FIXTURE_MODULE_FILE, root_ / "modules" / "Unrelated.so");
    fs::copy_file(FIXTURE_MODULE_FILE, root_ / "modules" / "deeper" / "Deeper.Migrations.so");
    std::ofstream(root_ / "modules" / "Broken.Migrations.so") << "not a shared library";
  }
  ~ModuleFolder() override { fs::remove_all(root_); }

  static std::vector<std::string> Names(const Modules& modules) {
    std::vector<std::string> names;
    for (const auto& module : modules) {
      names.push_back(module->Name());
    }
    return names;
  }

  fs::path root_;
};

TEST_F(ModuleFolder, CollectsTheProgramThenEachFolderSkippingWhatDoesNotLoad) {
  // A folder that does not exist is passed over without an error.
  auto modules = CollectModules({root_, root_ / "modules", root_ / "missing"});
  EXPECT_EQ(Names(modules), (std::vector<std::string>{"Brastoke.Migrations", kFixtureName, "Other.Migrations"}));
  EXPECT_EQ(modules[1]->File(), root_ / (std::string(kFixtureName) + ".so"));
  auto names = modules[1]->GetManifestResourceNames();
  // Sorting fixes the order for the comparison and makes names[0] the 00001 script read below.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "Brastoke.Migrations.Fixture.Migrations.00001_fixture.sql",
                       "Brastoke.Migrations.Fixture.Migrations.Historic.00000_old.sql",
                       "Brastoke.Migrations.Fixture.Migrations.StoredProcedures.fixture_always.sql",
                       "Brastoke.Migrations.Fixture.Migrations.Tables.sql",
                   }));
  // The byte order mark is kept in the content. The literal is split because the C of CREATE would
  // otherwise be read as another hex digit of \xBF.
  EXPECT_EQ(modules[1]->GetManifestResource(names[0]), "\xEF\xBB\xBF" "CREATE TABLE fixture_ordinary (id integer);\n");
}

TEST_F(ModuleFolder, AModuleAlreadyLoadedFromTheSameFileIsNotLoadedAgain) {
  auto first = CollectModules({root_});
  ASSERT_EQ(Names(first), (std::vector<std::string>{"Brastoke.Migrations", kFixtureName}));
  // Runs while the first result is still held; the module must be returned again, and just once.
  auto second = CollectModules({root_});
  EXPECT_EQ(Names(second), (std::vector<std::string>{"Brastoke.Migrations", kFixtureName}));
}

TEST(ModuleCollection, WithoutModuleFilesOnlyTheProgramIsCollected) {
  EXPECT_EQ(CollectModules({fs::temp_directory_path() / "no_such_folder_for_modules"}).size(), 1u);
}

}  // namespace

/*
 * Tests how migration scripts are picked from embedded resources, put in order and handed to the
 * runner. Filters decide by name which source a script belongs to, and the providers then sort the
 * accepted names, read and decode the contents and assign run groups. Most tests use modules made
 * up in memory whose scripts state their own origin, so a wrong module or name shows in the
 * contents. The last one checks the scripts embedded in the program itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "infrastructure/migration/embedded_scripts_provider.hpp"
#include "infrastructure/migration/migration_modules.hpp"
#include "infrastructure/migration/script_filters.hpp"
#include "platform/errors/exceptions.hpp"
#include "support/migration_script_names.hpp"
#include "platform/migrations/connection_manager.hpp"

namespace {

using namespace Brastoke::Infrastructure::Migrations;
using Platform::Migrations::EmbeddedResource;
using Platform::Migrations::Module;
using Platform::Migrations::Modules;
using Platform::Migrations::ScriptType;
using Platform::Migrations::SqlScript;
using Platform::Migrations::Utf8;

// The UTF-8 byte order mark. Each made-up resource starts with it, and the expected contents do
// not, so the decoder has to strip it.
const std::string kBom = "\xEF\xBB\xBF";

// Each script's text names its module and resource, which tells apart scripts of the same name in
// different modules.
std::shared_ptr<const Module> MakeModule(std::string name, std::vector<std::string> resourceNames) {
  std::vector<EmbeddedResource> resources;
  for (auto& resourceName : resourceNames) {
    resources.push_back({resourceName, kBom + "-- " + name + " " + resourceName});
  }
  // make_shared takes its arguments by reference, so the path is built from the intact name before
  // the constructor can move it away.
  return std::make_shared<const Module>(std::move(name), "/nowhere/" + name + ".so", std::move(resources));
}

// The defaulted comparison lets whole lists be checked in one EXPECT_EQ, order included.
struct Listed {
  std::string Name;
  std::string Contents;
  ScriptType Kind;
  int RunGroup;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> List(Platform::Migrations::IScriptProvider& provider) {
  // GetScripts asks for a connection manager, but these providers read from modules in memory.
  Platform::Migrations::ConnectionManager unused("");
  std::vector<Listed> listed;
  for (const SqlScript& script : provider.GetScripts(unused)) {
    listed.push_back({script.Name, script.Contents, script.Options.ScriptType, script.Options.RunGroupOrder});
  }
  return listed;
}

// The filters do not split the names into separate groups. A Historic name with Functions in it is
// both historic and run-always, while a Tables name passes none of the filters unless it also
// contains Functions. Letter case counts: "historic" and "tables" are ordinary words.
TEST(ScriptFilters, SortNamesIntoTheirSourcesByCaseSensitiveWords) {
  struct Case {
    const char* name;
    bool historic, ordinary, runAlways;
  };
  const Case cases[] = {
      {"Brastoke.Migrations.00001_kel_InitSchema.sql", false, true, false},
      {"Brastoke.Migrations.StoredProcedures.schema_get.sql", false, false, true},
      {"Brastoke.Migrations.Historic.00001_old.sql", true, false, false},
      {"Brastoke.Migrations.historic.00001_old.sql", false, true, false},
      {"Brastoke.Migrations.Tables.customer.sql", false, false, false},
      {"Brastoke.Migrations.tables.customer.sql", false, true, false},
      {"Brastoke.Migrations.Functions.f.sql", false, false, true},
      {"Brastoke.Migrations.Historic.Functions.f.sql", true, false, true},
      {"Brastoke.Migrations.Tables.Functions.f.sql", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsHistoricScript(c.name), c.historic);
    EXPECT_EQ(IsOrdinaryScript(c.name), c.ordinary);
    EXPECT_EQ(IsRunAlwaysScript(c.name), c.runAlways);
  }
}

// Patterns are plain substrings compared without regard to case, and they are applied in turn.
// With patterns b then a, the names a1, b1, a2, c become b1, a1, a2, c; names that match nothing
// keep their order at the end. A name is added once per matching pattern, so the result can be
// longer than the input.
TEST(ScriptsProviderBase, ScriptsSortMovesMatchesOfEachPatternToTheFront) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* title;
    Names names, patterns, expected;
  };
  const Case cases[] = {
      {"the service's own pattern matches no resource name", {"B.Migrations.a", "Brastoke.Migrations.b"},
       {"Brastoke.Migrations.*"}, {"B.Migrations.a", "Brastoke.Migrations.b"}},
      {"no patterns", {"b", "a"}, {}, {"b", "a"}},
      {"matches ignore letter case and keep their order", {"x", "Core.b", "y", "core.a"}, {"CORE"},
       {"Core.b", "core.a", "x", "y"}},
      {"pattern by pattern", {"a1", "b1", "a2", "c"}, {"b", "a"}, {"b1", "a1", "a2", "c"}},
      {"a name matching two patterns is listed twice", {"ab", "c"}, {"a", "b"}, {"ab", "ab", "c"}},
      {"an asterisk is an ordinary character", {"a.xb", "a.*b"}, {"a.*"}, {"a.*b", "a.xb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(ScriptsProviderBase::ScriptsSort(c.names, c.patterns), c.expected);
  }
}

TEST(EmbeddedScriptsProvider, OrdersByNameAcrossModulesAndNumbersTheRunGroups) {
  // M.Tables.x.sql is rejected by the filter. The other names are sorted together regardless of
  // module, by character code, so the capital in M.B.sql puts it first.
  Modules modules{MakeModule("First", {"M.b.sql", "M.Tables.x.sql", "M.a.sql"}), MakeModule("Second", {"M.B.sql"})};
  EmbeddedScriptsProvider provider(modules, IsOrdinaryScript, Utf8, {ScriptType::RunOnce, 0},
                                   {"Brastoke.Migrations.*"});
  // Groups count up from 1 although the options pass in 0.
  EXPECT_EQ(List(provider), (std::vector<Listed>{{"M.B.sql", "-- Second M.B.sql", ScriptType::RunOnce, 1},
                                                 {"M.a.sql", "-- First M.a.sql", ScriptType::RunOnce, 2},
                                                 {"M.b.sql", "-- First M.b.sql", ScriptType::RunOnce, 3}}));
}

TEST(EmbeddedScriptsProvider, SortPatternsComeFirstAndANameInTwoModulesReadsTheFirst) {
  Modules modules{MakeModule("First", {"M.z.sql", "M.a.sql"}), MakeModule("Second", {"M.a.sql"})};
  // The pattern z lifts M.z.sql above M.a.sql, which would otherwise sort first.
  EmbeddedScriptsProvider provider(modules, IsOrdinaryScript, Utf8, {ScriptType::RunAlways, 0}, {"z"});
  // M.a.sql exists in both modules and is listed twice, but both entries carry the text from
  // First, because contents are looked up by name and the first module wins. Each entry still gets
  // its own group number.
  EXPECT_EQ(List(provider), (std::vector<Listed>{{"M.z.sql", "-- First M.z.sql", ScriptType::RunAlways, 1},
                                                 {"M.a.sql", "-- First M.a.sql", ScriptType::RunAlways, 2},
                                                 {"M.a.sql", "-- First M.a.sql", ScriptType::RunAlways, 3}}));
}

// Sorting happens after the rename. Under its full name M.Historic.Historic.000.sql would come
// last, but as M.000.sql it leads. The contents are still read under the full name, and each
// script keeps the given group 100 instead of being numbered.
TEST(HistoricEmbeddedScriptsProvider, DropsEveryHistoricPartOfTheNameAndSortsByTheNewName) {
  Modules modules{MakeModule("First", {"M.Historic.002.sql", "M.001.sql", "M.Historic.Historic.000.sql"}),
                  MakeModule("Second", {"M.Historic.001.sql"})};
  HistoricEmbeddedScriptsProvider provider(modules, IsHistoricScript, Utf8, {ScriptType::RunOnce, 100});
  EXPECT_EQ(List(provider),
            (std::vector<Listed>{{"M.000.sql", "-- First M.Historic.Historic.000.sql", ScriptType::RunOnce, 100},
                                 {"M.001.sql", "-- Second M.Historic.001.sql", ScriptType::RunOnce, 100},
                                 {"M.002.sql", "-- First M.Historic.002.sql", ScriptType::RunOnce, 100}}));
}

TEST(ScriptSources, RefuseAMissingFilterOrEncodingByName) {
  // Takes the construction as a callable, so one check serves both providers. The message has to
  // be exactly the argument's name.
  const auto expectMissing = [](const char* argument, auto construct) {
    try {
      construct();
      ADD_FAILURE() << "no error for a missing " << argument;
    } catch (const Platform::ArgumentNullException& error) {
      EXPECT_STREQ(error.what(), argument);
    }
  };
  expectMissing("filter", [] { EmbeddedScriptsProvider({}, nullptr, Utf8, {}, {}); });
  expectMissing("encoding", [] { EmbeddedScriptsProvider({}, IsOrdinaryScript, nullptr, {}, {}); });
  expectMissing("filter", [] { HistoricEmbeddedScriptsProvider({}, nullptr, Utf8, {}); });
  expectMissing("encoding", [] { HistoricEmbeddedScriptsProvider({}, IsHistoricScript, nullptr, {}); });
}

TEST(ProgramModule, CarriesTheSevenScriptsAsUtf8WithAByteOrderMark) {
  auto module = ProgramModule();
  EXPECT_EQ(module->Name(), "Brastoke.Migrations");
  const auto& expected = Tests::kMigrationScriptNames;
  auto names = module->GetManifestResourceNames();
  // Sorted first, so the order in which the module lists its resources does not matter, while the
  // expected names must be in sorted order.
  std::ranges::sort(names);
  EXPECT_EQ(names, expected);
  for (const auto& name : names) {
    EXPECT_TRUE(module->GetManifestResource(name).starts_with(kBom)) << name;
  }
  // This script consists of the byte order mark alone, so decoding leaves an empty text.
  EXPECT_EQ(Utf8(module->GetManifestResource("Brastoke.Migrations.00002_kel_create_masterdatatable.sql")), "");
  EXPECT_TRUE(Utf8(module->GetManifestResource(expected[0])).starts_with("/*"));
  // An unknown name is an error, not an empty script.
  EXPECT_THROW(module->GetManifestResource("Brastoke.Migrations.missing.sql"), Platform::KeyNotFoundException);
}

}  // namespace

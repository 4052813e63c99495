/*
 * Checks how settings from JSON files, environment variables, the command line, memory and another
 * configuration merge into one set of colon-separated keys, and how that set changes when files
 * change. The JSON tests call Flatten on plain text, while the others build a configuration and
 * read it back through Get, GetSection and ChildKeys. Files live in a TempFolder that belongs to
 * one test, but variables set with setenv stay in the process, so those tests use different
 * prefixes. Reloads happen in the background, so the tests that expect one poll with Eventually
 * instead of reading once.
 */
#include "platform/config/configuration.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/errors/exceptions.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace Platform::Config;
namespace fs = std::filesystem;

using Tests::Eventually;
using Tests::TempFolder;

TEST(JsonSettings, FlattenIntoKeysWithTheTextsOfTheirValues) {
  const auto data = JsonFileProvider::Flatten(R"({
      // comments and trailing commas are allowed in settings files
      "Serilog": {"MinimumLevel": {"Default": "Debug"}, "WriteTo": [{"Name": "Console"}, "Second",]},
      "Number": 1.50, "Big": 123456789012345678901234567890, "On": true, "Off": false, "Nothing": null,
    })",
                                              "test");
  // Object names and array indexes are joined by colons, so the second element of WriteTo becomes
  // Serilog:WriteTo:1. Numbers keep their source text: 1.50 keeps its zero and the 30-digit number
  // loses no digits, as it would in a double. Booleans get a capital letter, and null gives a key
  // with an empty text, not a missing key.
  const KeyValues expected = {
      {"Serilog:MinimumLevel:Default", "Debug"},
      {"Serilog:WriteTo:0:Name", "Console"},
      {"Serilog:WriteTo:1", "Second"},
      {"Number", "1.50"},
      {"Big", "123456789012345678901234567890"},
      {"On", "True"},
      {"Off", "False"},
      {"Nothing", ""},
  };
  EXPECT_EQ(data, expected);
}

TEST(JsonSettings, FaultyFilesFailWithAMessageNamingTheFileAndTheFault) {
  // The first three faults expect just the file name, which leaves the parser's own wording open.
  // Duplicates are found after flattening and without regard to case: B inside A gives A:B, which
  // collides with the literal key a:b, and the message quotes the later spelling.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a": })", "appsettings.json"},
      {"", "appsettings.json"},
      {R"({"a": 1} x)", "appsettings.json"},
      {R"([1, 2])", "Top-level JSON element must be an object. Instead, 'array' was found."},
      {R"({"Key": 1, "key": 2})", "A duplicate key 'key' was found."},
      {R"({"A": {"B": 1}, "a:b": 2})", "A duplicate key 'a:b' was found."},
  };
  for (const auto& [text, fault] : cases) {
    try {
      JsonFileProvider::Flatten(text, "/srv/appsettings.json");
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Platform::FormatException& error) {
      const std::string message = error.what();
      EXPECT_TRUE(message.starts_with("Failed to load configuration from file '/srv/appsettings.json': "))
          << message;
      EXPECT_NE(message.find(fault), std::string::npos) << message;
    }
  }
}

TEST(Configuration, LaterSourcesWinAndKeysIgnoreCase) {
  // A double underscore separates levels and a single one is kept, so this variable becomes the
  // key CONFIG_TEST:Section:FromEnvironment.
  setenv("CONFIG_TEST__Section__FromEnvironment", "environment", 1);
  setenv("CONFIG_TEST__Section__Both", "environment", 1);
  TempFolder folder;
  folder.Write("base.json", R"({"config_test": {"section": {"Both": "file", "FromFile": "file"}}})");
  // The order of these calls is the precedence. Both is set by the environment and by base.json,
  // and the file wins because it was added later. The missing file is marked optional, so it adds
  // nothing and does not fail the build.
  const auto configuration = ConfigurationBuilder()
                                 .AddEnvironmentVariables()
                                 .AddJsonFile(folder.Path() / "base.json", false, false)
                                 .AddJsonFile(folder.Path() / "missing.json", true, false)
                                 .AddInMemory({{"CONFIG_TEST:SECTION:FromMemory", "memory"}})
                                 .Build();
  EXPECT_EQ(configuration->Get("Config_Test:Section:FromEnvironment"), "environment");
  EXPECT_EQ(configuration->Get("CONFIG_TEST:SECTION:BOTH"), "file");
  EXPECT_EQ(configuration->Get("config_test:section:fromfile"), "file");
  // A key that no source has gives nullopt, which callers can tell apart from an empty text.
  EXPECT_EQ(configuration->Get("Config_Test:Section:Absent"), std::nullopt);
  const auto section = configuration->GetSection("config_test:SECTION");
  EXPECT_EQ(section.Get("frommemory"), "memory");
  std::vector<std::string> children;
  for (const auto& child : section.GetChildren()) children.emplace_back(child.Key());
  // Children from the three sources are merged and sorted, and Both is listed once although two
  // sources supply it.
  EXPECT_EQ(children, (std::vector<std::string>{"Both", "FromEnvironment", "FromFile", "FromMemory"}));
  EXPECT_TRUE(section.Exists());
  EXPECT_FALSE(configuration->GetSection("Config_Test:Nothing").Exists());
}

TEST(Configuration, CommandLineSwitchesAndPrefixedVariablesBecomeKeys) {
  // The prefix is matched without regard to case and then removed, so CONFIGTEST_URLS becomes the
  // key URLS.
  setenv("CONFIGTEST_URLS", "http://prefixed", 1);
  setenv("CONFIGTEST_Nested__Key", "nested", 1);
  const auto configuration = ConfigurationBuilder()
                                 .AddEnvironmentVariables("configtest_")
                                 .AddCommandLine({"--ENVIRONMENT=Staging", "/contentRoot=/srv",
                                                  "--applicationName", "app", "plain", "-x", "--flag"})
                                 .Build();
  // A switch can carry its value after an equals sign or as the next argument, and can start with
  // two dashes or a slash. The arguments plain, -x and the final --flag, which has no value after
  // it, give no keys. The last case shows that a prefixed variable is not also stored under its
  // full name.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"urls", "http://prefixed"}, {"nested:key", "nested"},   {"environment", "Staging"},
      {"contentroot", "/srv"},     {"applicationName", "app"}, {"plain", std::nullopt},
      {"x", std::nullopt},         {"flag", std::nullopt},     {"CONFIGTEST_URLS", std::nullopt},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(configuration->Get(key), value) << key;
}

TEST(Configuration, ChildrenComeInKeyOrderWithIndexesByValue) {
  std::vector<std::pair<std::string, std::string>> values;
  // Twelve entries are needed to tell the orders apart: sorted as text, 10 and 11 would come
  // between 1 and 2.
  for (int i = 0; i <= 11; ++i) values.emplace_back("List:" + std::to_string(i), std::to_string(i));
  values.emplace_back("List:name", "x");
  const auto configuration = ConfigurationBuilder().AddInMemory(values).Build();
  std::vector<std::string> keys;
  for (const auto& child : configuration->GetSection("List").GetChildren()) keys.emplace_back(child.Key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "name"}));
}

TEST(Configuration, AMissingRequiredFileFailsTheBuild) {
  TempFolder folder;
  try {
    ConfigurationBuilder().AddJsonFile(folder.Path() / "appsettings.json", false, true).Build();
    ADD_FAILURE() << "built without its required file";
  } catch (const Platform::InvalidOperationException& error) {
    // The quote directly before the name means that the message gives the bare file name here, not
    // its full path.
    EXPECT_NE(std::string(error.what()).find("'appsettings.json' was not found and is not optional"),
              std::string::npos);
  }
}

TEST(Configuration, AChainedConfigurationIsReadLive) {
  const auto inner = ConfigurationBuilder().AddInMemory({{"A:B", "inner"}, {"A:C", "inner"}}).Build();
  const auto outer = ConfigurationBuilder()
                         .AddInMemory({{"A:B", "outer"}, {"A:D", "outer"}})
                         .AddConfiguration(*inner)
                         .Build();
  // The chained configuration takes part in the order like other sources: added last, it overrides
  // A:B, while A:D still comes from the outer values.
  EXPECT_EQ(outer->Get("a:b"), "inner");
  EXPECT_EQ(outer->Get("a:d"), "outer");
  EXPECT_EQ(outer->ChildKeys("A"), (std::vector<std::string>{"B", "C", "D"}));
}

TEST(Configuration, ChangedFilesAreReloadedAndAFaultyChangeKeepsThePreviousValues) {
  TempFolder folder;
  folder.Write("appsettings.json", R"({"Value": "first"})");
  const auto configuration = ConfigurationBuilder()
                                 .AddJsonFile(folder.Path() / "appsettings.json", false, true)
                                 .AddJsonFile(folder.Path() / "appsettings.Test.json", true, true)
                                 .Build();
  std::atomic<int> reloads = 0;
  // The counter is atomic because callbacks can run on another thread. It is declared before the
  // subscription and is therefore destroyed after it.
  const auto subscription = configuration->OnReload([&] { ++reloads; });

  folder.Write("appsettings.json", R"({"Value": "second"})");
  EXPECT_TRUE(Eventually([&] { return configuration->Get("Value") == "second"; }));

  folder.Replace("appsettings.json", R"({"Value": "third"})");
  EXPECT_TRUE(Eventually([&] { return configuration->Get("Value") == "third"; }));

  // This optional file did not exist at build time, so its creation has to be noticed too. Its
  // source was added second, so its value hides the one in appsettings.json until the file is
  // removed.
  folder.Write("appsettings.Test.json", R"({"Value": "environment"})");
  EXPECT_TRUE(Eventually([&] { return configuration->Get("Value") == "environment"; }));

  fs::remove(folder.Path() / "appsettings.Test.json");
  EXPECT_TRUE(Eventually([&] { return configuration->Get("Value") == "third"; }));

  // The callbacks of a reload run after its values are published: wait for the fourth before counting.
  EXPECT_TRUE(Eventually([&] { return reloads.load() >= 4; }));
  const int before = reloads.load();
  folder.Write("appsettings.json", R"({"Value": )");
  // A rejected change leaves nothing to poll for, so the test gives the reload a fixed time to
  // happen. Afterwards both the value and the callback count must be unchanged.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(configuration->Get("Value"), "third");
  EXPECT_EQ(reloads.load(), before);
}

TEST(Configuration, ReadersNeverSeeAHalfReloadedFile) {
  TempFolder folder;
  folder.Write("appsettings.json", R"({"A": "0", "B": "0"})");
  const auto configuration =
      ConfigurationBuilder().AddJsonFile(folder.Path() / "appsettings.json", false, true).Build();
  std::atomic<bool> done = false;
  std::atomic<int> mismatches = 0;
  std::vector<std::jthread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        // These two calls may fall on either side of a reload, so their results are not compared
        // with each other. Each is checked alone: A must be present and the root must have exactly
        // two children.
        const auto a = configuration->Get("A");
        const auto children = configuration->ChildKeys("");
        if (!a || children.size() != 2) ++mismatches;
      }
    });
  }
  for (int i = 1; i <= 5; ++i) {
    folder.Replace("appsettings.json", R"({"A": ")" + std::to_string(i) + R"(", "B": "x"})");
    const std::string expected = std::to_string(i);
    // Waiting for each value before the next replacement makes sure that all five versions are
    // published while the readers run.
    EXPECT_TRUE(Eventually([&] { return configuration->Get("A") == expected; }));
  }
  // The flag must be set before the clear, which joins the threads: the readers loop until they
  // see it, so the join would otherwise never return.
  done = true;
  readers.clear();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace

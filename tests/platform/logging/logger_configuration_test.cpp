/*
 * Checks that a logging pipeline built from configuration keys enables the right levels and writes
 * through the right console sinks. Tests put settings in memory or in a JSON file, build a
 * pipeline through FromSettings, and then ask a Logger about its levels or read what it printed.
 * Console output is caught by diverting the process's standard output descriptor into a temporary
 * file. Bad level or formatter names must fail while the pipeline is being created, and a changed
 * settings file must reach a logger that already exists.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/config/configuration.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/logging/logger.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace Platform::Logging;
using Platform::Config::ConfigurationBuilder;

// Standard output of the process, diverted into a file while it lives.
class CapturedStandardOutput {
 public:
  // The duplicated descriptor keeps the original output reachable after dup2 points stdout at the
  // file.
  CapturedStandardOutput() : file_(std::tmpfile()), saved_(dup(fileno(stdout))) {
    // Text buffered before the diversion has to leave first, or it would end up in the captured
    // file.
    std::fflush(stdout);
    dup2(fileno(file_), fileno(stdout));
  }
  ~CapturedStandardOutput() {
    Restore();
    std::fclose(file_);
  }
  // Ends the capture as well as reading it: Restore pushes buffered text into the file, and
  // anything printed later goes to the original output.
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  void Restore() {
    // A negative descriptor marks the output as already restored, so the destructor can call this
    // again after Text.
    if (saved_ < 0) return;
    // Must come before dup2; flushed afterwards, the buffered text would go to the original output
    // and be missing from the file.
    std::fflush(stdout);
    dup2(saved_, fileno(stdout));
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

std::shared_ptr<LoggerPipeline> FromSettings(const Platform::Config::Configuration& settings) {
  return LoggerConfiguration().ReadFrom(settings, "Serilog").CreateLogger();
}

TEST(LoggerSettings, MinimumLevelIsALevelOrADefaultWithOverrides) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string category;
    LogLevel lowestEnabled;
  };
  // The level may sit directly under MinimumLevel or under its Default key, and with neither it is
  // Information. An override applies to categories below its name, so the first override case
  // drops to Verbose while the unrelated category in the second stays at Warning.
  const std::vector<Case> cases = {
      {{{"Serilog:MinimumLevel", "debug"}}, "Any", LogLevel::Debug},
      {{}, "Any", LogLevel::Information},
      {{{"Serilog:MinimumLevel:Default", "Warning"}}, "Any", LogLevel::Warning},
      {{{"Serilog:MinimumLevel:Default", "Warning"}, {"Serilog:MinimumLevel:Override:Brastoke", "Verbose"}},
       "Brastoke.Application.Services.SchemaService",
       LogLevel::Verbose},
      {{{"Serilog:MinimumLevel:Default", "Warning"}, {"Serilog:MinimumLevel:Override:Brastoke", "Verbose"}},
       "Microsoft.AspNetCore",
       LogLevel::Warning},
  };
  for (const auto& c : cases) {
    auto values = c.settings;
    // A pipeline without sinks enables nothing, so each case needs one before its levels can show.
    values.emplace_back("Serilog:WriteTo:0:Name", "Console");
    const auto settings = ConfigurationBuilder().AddInMemory(values).Build();
    const Logger logger(FromSettings(*settings), c.category);
    // Walks the levels by number, which relies on the enumerators running from 0 up to Fatal in
    // rising severity.
    for (int level = 0; level <= static_cast<int>(LogLevel::Fatal); ++level) {
      EXPECT_EQ(logger.IsEnabled(static_cast<LogLevel>(level)), level >= static_cast<int>(c.lowestEnabled))
          << c.category << " at " << LevelName(static_cast<LogLevel>(level));
    }
  }
}

TEST(LoggerSettings, WithoutSinksNothingIsEnabled) {
  const auto settings = ConfigurationBuilder().AddInMemory({{"Serilog:MinimumLevel", "Verbose"}}).Build();
  EXPECT_FALSE(Logger(FromSettings(*settings), "Any").IsEnabled(LogLevel::Fatal));
}

TEST(LoggerSettings, ConsoleSinksWriteWithTheirTemplateOrFormatter) {
  // The lower-case "console" shows that sink names match without regard to case. The "File" entry
  // must not stop the set-up or disturb the two console sinks.
  const auto settings =
      ConfigurationBuilder()
          .AddInMemory({
              {"Serilog:MinimumLevel", "Debug"},
              {"Serilog:WriteTo:0:Name", "Console"},
              {"Serilog:WriteTo:0:Args:outputTemplate", "{Level:u3} {Message:lj}{NewLine}"},
              {"Serilog:WriteTo:1:Name", "console"},
              {"Serilog:WriteTo:1:Args:formatter",
               "Serilog.Formatting.Compact.CompactJsonFormatter, Serilog.Formatting.Compact"},
              {"Serilog:WriteTo:1:Args:restrictedToMinimumLevel", "Information"},
              {"Serilog:WriteTo:2:Name", "File"},
          })
          .Build();
  // Declared before the pipeline so that the diversion is in place for everything the sinks write.
  CapturedStandardOutput output;
  const Logger logger(FromSettings(*settings), "Cat");
  logger.Debug("only {what}", "text");
  logger.Warning("both");
  const std::string text = output.Text();
  EXPECT_NE(text.find("DBG only text\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WRN both\n"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("@mt":"both","@l":"Warning","SourceContext":"Cat"})"), std::string::npos) << text;
  // The debug event passes the overall minimum and reaches the first sink, but the second sink's
  // own limit of Information keeps it out of the JSON output.
  EXPECT_EQ(text.find(R"("@mt":"only)"), std::string::npos) << text;
}

TEST(LoggerSettings, UnknownLevelsAndFormattersFailTheSetUp) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Serilog:MinimumLevel", "Loud"},
      {"Serilog:MinimumLevel:Override:X", "Trace"},
      {"Serilog:WriteTo:0:Args:formatter", "Serilog.Formatting.Json.JsonFormatter, Serilog"},
      {"Serilog:WriteTo:0:Args:restrictedToMinimumLevel", "None"},
  };
  // A valid console sink is always present, so the exception can be put down to the one bad entry
  // under test.
  for (const auto& [key, value] : cases) {
    const auto settings =
        ConfigurationBuilder().AddInMemory({{"Serilog:WriteTo:0:Name", "Console"}, {key, value}}).Build();
    EXPECT_THROW(FromSettings(*settings), Platform::InvalidOperationException) << key << "=" << value;
  }
}

TEST(LoggerSettings, ChangedLevelsInTheSettingsFileTakeEffect) {
  const Tests::TempFolder folder;
  const auto file =
      folder.Write("appsettings.json", R"({"Serilog": {"MinimumLevel": "Warning", "WriteTo": ["Console"]}})");
  const auto settings = ConfigurationBuilder().AddJsonFile(file, false, true).Build();
  const Logger logger(FromSettings(*settings), "Any");
  // Asking before the change means that an answer remembered from the old file would make the
  // final check fail.
  EXPECT_FALSE(logger.IsEnabled(LogLevel::Debug));
  folder.Write("appsettings.json", R"({"Serilog": {"MinimumLevel": "Debug", "WriteTo": ["Console"]}})");
  // The new file is picked up at some later moment, so the test polls instead of checking once.
  EXPECT_TRUE(Tests::Eventually([&] { return logger.IsEnabled(LogLevel::Debug); }));
}

}  // namespace

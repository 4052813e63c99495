/*
 * Checks the service from the outside: command line, settings files, start-up output, stop signals
 * and exit codes. Apart from two direct checks of the banner and the version, a test writes
 * settings into a folder, starts the executable there and compares its captured output once it has
 * ended. Several tests address output lines by index, so they depend on the banner's fixed height
 * and on the order of the start-up messages. Exit code 0 does not mean success here: refused
 * arguments and a failed host start also end with it, and the text on the two streams tells them
 * apart.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "host/banner.hpp"
#include "host/constants.hpp"
#include "support/service_process.hpp"

namespace {

using Tests::HttpRequest;
using Tests::ServiceFolder;
using Tests::ServiceProcess;

// The default for the fixture. The "LOG " prefix marks logger events, so they can be told from
// console lines with the same wording.
constexpr std::string_view kSettings = R"({
  "ConnectionStrings": {"MainConnection": "Host=127.0.0.1;Port=1;Database=unused"},
  "Serilog": {
    "MinimumLevel": "Information",
    "WriteTo": [{"Name": "Console", "Args": {"outputTemplate": "LOG {Level:u3} {Message:lj}{NewLine}{Exception}"}}]
  }
})";

// A complete settings object without a connection string. One case below cuts off its first brace
// to put a connection section in front.
constexpr std::string_view kLogSettings = R"({"Serilog": {"MinimumLevel": "Information", "WriteTo": [{"Name": "Console",
  "Args": {"outputTemplate": "LOG {Level:u3} {Message:lj}{NewLine}{Exception}"}}]}})";

// Every web host needs a main connection string; nothing here connects to it.
constexpr std::string_view kMainConnection = R"("ConnectionStrings": {"MainConnection": "Host=127.0.0.1;Port=1;Database=unused"})";

// Appears twice in a normal start, first as a plain console line and then as the message of a
// logger event.
constexpr std::string_view kStarting = "Starting VeltraneApi Service.";

// Splits at line feeds and keeps carriage returns, so banner lines still end in "\r". Text after
// the last line feed counts as a line, but a final line feed adds none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t CodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

class ProgramTest : public testing::Test {
 protected:
  // Runs before each test body, so a test that needs other settings overwrites this file before it
  // starts a process.
  ProgramTest() { folder_.WriteFile("appsettings.json", kSettings); }
  ServiceFolder folder_;
};

TEST(Banner, IsTheLineBreakSevenArtLinesAndTheOrganisationLineWithCarriageReturns) {
  const std::string& banner = VeltraneApi::Banner();
  // Adds up as nine line breaks of two characters, seven art lines of 61 and a last line of 16: 18
  // + 427 + 16 = 461.
  EXPECT_EQ(CodePoints(banner), 461u);
  ASSERT_TRUE(banner.starts_with("\r\n"));
  std::vector<std::string> lines;
  // Starts at 2 to step over the leading line break, which would otherwise show up as an empty
  // first line.
  for (std::size_t start = 2, end; (end = banner.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(banner.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 8u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(CodePoints(lines[i]), 61u) << i;
    EXPECT_EQ(lines[i].find('\n'), std::string::npos) << i;
  }
  EXPECT_EQ(CodePoints(lines[7]), 16u);
  EXPECT_TRUE(lines[7].starts_with("\u00a9 "));
  EXPECT_TRUE(banner.ends_with("\r\n"));
}

TEST(Constants, VersionPadsTheBuildToFourDigits) {
  // The help output and the health report are tested against the same text, so a new version means
  // changing those expectations too.
  EXPECT_EQ(VeltraneApi::Constants::Version(), "0.6.0025");
}

TEST_F(ProgramTest, HelpComesAfterTheBannerAndEndsTheProcess) {
  // A help switch wins wherever it stands, even next to an unknown argument or the migration
  // switch.
  const std::vector<std::vector<std::string>> cases = {
      {"-?"}, {"-h"}, {"--help"}, {"--bogus", "-?", "-m"}, {"--version", "--help"}};
  for (const auto& arguments : cases) {
    ServiceProcess process(folder_, arguments);
    EXPECT_EQ(process.WaitForExit(), 0) << testing::PrintToString(arguments);
    const std::string output = process.StandardOutput();
    EXPECT_TRUE(output.starts_with(VeltraneApi::Banner() + "\n")) << output;
    EXPECT_NE(output.find("VeltraneApi V0.6.0025"), std::string::npos) << output;
    EXPECT_NE(output.find("-m, --migration"), std::string::npos) << output;
    EXPECT_NE(output.find("Run database migration"), std::string::npos) << output;
    EXPECT_NE(output.find("-v, --verbose"), std::string::npos) << output;
    EXPECT_NE(output.find("Enable verbose output"), std::string::npos) << output;
    // Checks both that the help does not offer this switch and that it is not reported when given
    // together with --help.
    EXPECT_EQ(output.find("--version"), std::string::npos) << output;
    EXPECT_EQ(output.find(kStarting), std::string::npos) << output;
    EXPECT_EQ(process.StandardError(), "") << testing::PrintToString(arguments);
  }
}

TEST_F(ProgramTest, UnrecognisedArgumentsAreReportedOneLineEachWithoutBanner) {
  // The offending texts are listed in the order of the error lines, one per line.
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> offending;
  };
  // An upper-case --ENVIRONMENT is accepted but takes no separate value, so the word after it is
  // the one reported; the lower-case form is refused as a whole. Likewise "yes" is no value for
  // --migration and counts as an argument of its own.
  const std::vector<Case> cases = {
      {{"--version"}, {"--version"}},
      {{"--ENVIRONMENT", "Development"}, {"Development"}},
      {{"--environment=Development"}, {"--environment=Development"}},
      {{"--migration", "yes", "-x"}, {"yes", "-x"}},
      {{"--urls=http://127.0.0.1:0"}, {"--urls=http://127.0.0.1:0"}},
  };
  for (const auto& c : cases) {
    ServiceProcess process(folder_, c.arguments);
    EXPECT_EQ(process.WaitForExit(), 0) << testing::PrintToString(c.arguments);
    EXPECT_EQ(process.StandardOutput(), "") << testing::PrintToString(c.arguments);
    const auto lines = Lines(process.StandardError());
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(lines.size(), c.offending.size()) << process.StandardError();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(c.offending[i]), std::string::npos) << lines[i];
    }
  }
}

TEST_F(ProgramTest, ServesUntilStoppedAfterBannerStartingLineAndListeningLine) {
  // "/h" and "/?" are not help switches, "-m false" leaves the migration off, and "-v" alone
  // changes nothing. SIGINT has to end the service as cleanly as SIGTERM.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, SIGTERM},
      {{"/h"}, SIGINT},
      {{"/?", "--ENVIRONMENT=Staging", "--contentRoot=/tmp", "--applicationName=x"}, SIGTERM},
      {{"-m", "false", "-v"}, SIGTERM},
  };
  for (const auto& [arguments, stopSignal] : cases) {
    ServiceProcess process(folder_, arguments);
    const unsigned short port = process.Port();
    const std::string metrics = HttpRequest(port, "GET", "/metrics");
    EXPECT_TRUE(metrics.starts_with("HTTP/1.1 200 OK\r\n")) << metrics;
    EXPECT_NE(metrics.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"), std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("process_resident_memory_bytes"), std::string::npos);
    // Sent after a request has been answered, so the stop is tested on a service that is fully
    // running.
    process.Signal(stopSignal);
    EXPECT_EQ(process.WaitForExit(), 0) << testing::PrintToString(arguments);
    const auto lines = Lines(process.StandardOutput());
    // Guards the indexes up to 12 used below.
    ASSERT_GE(lines.size(), 13u) << process.StandardOutput();
    EXPECT_EQ(process.StandardOutput().substr(0, VeltraneApi::Banner().size() + 1),
              VeltraneApi::Banner() + "\n");
    // The banner holds nine line breaks and so fills indexes 0 to 8; the extra line feed printed
    // after it makes this empty line.
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], kStarting);
    EXPECT_EQ(lines[11], "LOG INF Starting VeltraneApi Service.");
    EXPECT_EQ(lines[12], "Kestrel listening on: http://127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(process.StandardError(), "") << testing::PrintToString(arguments);
  }
}

TEST_F(ProgramTest, TheMigrationSwitchEndsTheProcessBeforeTheWebHost) {
  // The switch works bare, with a value in any letter case, and bundled with another short switch.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"-m"}, {"--migration", "TRUE"}, {"-mv"}}) {
    ServiceProcess process(folder_, arguments);
    EXPECT_EQ(process.WaitForExit(), 0);
    const std::string output = process.StandardOutput();
    EXPECT_NE(output.find(kStarting), std::string::npos) << output;
    EXPECT_EQ(output.find("Kestrel listening on"), std::string::npos) << output;
    // The logged start message belongs to the web host, so it must be missing although the console
    // line with the same words is there.
    EXPECT_EQ(output.find("LOG INF"), std::string::npos) << output;
  }
}

TEST_F(ProgramTest, SettingsComeFromEnvironmentThenTheFileThenTheEnvironmentsFile) {
  folder_.WriteFile("appsettings.json", "{" + std::string(kMainConnection) + R"(,
    "Serilog": {"WriteTo": [{"Name": "Console", "Args": {"outputTemplate": "FILE {Message:lj}{NewLine}"}}]}
  })");
  // Keys match without regard to letter case, and array entries merge by position. This file gives
  // just the template of entry 0, so the name "Console" still comes from the base file.
  folder_.WriteFile("appsettings.Staging.json", R"({
    "serilog": {"writeto": [{"args": {"OUTPUTTEMPLATE": "STAGING {Message:lj}{NewLine}"}}]}
  })");
  struct Case {
    std::vector<std::pair<std::string, std::string>> environment;
    std::string expectedLine;
  };
  // Later sources win: the environment's file over the base file, and the base file over
  // environment variables, where "__" separates the levels and 0 is the array index. The variable
  // for the template therefore loses, while the one for the minimum level takes effect because no
  // file sets it.
  const std::vector<Case> cases = {
      {{}, "FILE Starting VeltraneApi Service."},
      {{{"ASPNETCORE_ENVIRONMENT", "Staging"}}, "STAGING Starting VeltraneApi Service."},
      {{{"ASPNETCORE_ENVIRONMENT", "Missing"}}, "FILE Starting VeltraneApi Service."},
      {{{"Serilog__WriteTo__0__Args__outputTemplate", "ENV {Message:lj}{NewLine}"}},
       "FILE Starting VeltraneApi Service."},
      {{{"Serilog__MinimumLevel", "Warning"}}, ""},
  };
  for (const auto& c : cases) {
    ServiceProcess process(folder_, {}, c.environment);
    // The number is not used; the call makes sure the signal comes after the service has started
    // listening.
    process.Port();
    process.Signal(SIGTERM);
    EXPECT_EQ(process.WaitForExit(), 0);
    const auto lines = Lines(process.StandardOutput());
    ASSERT_GE(lines.size(), 12u) << process.StandardOutput();
    // At level Warning the start event is not logged, so the listening line moves up from index 12
    // to 11.
    if (c.expectedLine.empty()) {
      EXPECT_TRUE(lines[11].starts_with("Kestrel listening on: ")) << process.StandardOutput();
    } else {
      EXPECT_EQ(lines[11], c.expectedLine) << process.StandardOutput();
    }
  }
}

TEST_F(ProgramTest, TheUrlsSettingChoosesTheListeningAddresses) {
  // A semicolon separates the addresses. Port 0 lets the system choose, which is why the searches
  // below stop at the colon.
  folder_.WriteFile("appsettings.json",
                    "{" + std::string(kMainConnection) + R"(, "urls": "http://127.0.0.1:0;http://localhost:0"})");
  ServiceProcess process(folder_, {});
  ASSERT_TRUE(process.WaitForOutput("Kestrel listening on: http://127.0.0.1:")) << process.StandardOutput();
  EXPECT_TRUE(process.WaitForOutput("Kestrel listening on: http://localhost:")) << process.StandardOutput();
  process.Signal(SIGTERM);
  EXPECT_EQ(process.WaitForExit(), 0);
}

TEST_F(ProgramTest, CompactJsonLoggingWritesOneObjectPerEvent) {
  folder_.WriteFile("appsettings.json", "{" + std::string(kMainConnection) + R"(, "Serilog": {"WriteTo": [{"Name": "Console", "Args": {
      "formatter": "Serilog.Formatting.Compact.CompactJsonFormatter, Serilog.Formatting.Compact"}}]}})");
  ServiceProcess process(folder_, {});
  process.Port();
  process.Signal(SIGTERM);
  EXPECT_EQ(process.WaitForExit(), 0);
  const auto lines = Lines(process.StandardOutput());
  ASSERT_GE(lines.size(), 12u);
  // The first eleven lines are plain console text, so the first JSON object stands at index 11.
  EXPECT_TRUE(lines[11].starts_with("{\"@t\":\"")) << lines[11];
  // Nothing follows the message because the compact format leaves out the level for Information
  // events.
  EXPECT_TRUE(lines[11].ends_with("Z\",\"@mt\":\"Starting VeltraneApi Service.\"}")) << lines[11];
}

TEST_F(ProgramTest, FaultySettingsFilesStopTheStartWithAMessageNamingTheFile) {
  // A file that breaks off, two keys that differ only in letter case and so collide, and a root
  // that is not an object.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"appsettings.json", R"({"Serilog": )"},
      {"appsettings.json", R"({"a": 1, "A": 2})"},
      {"appsettings.Staging.json", R"([])"},
  };
  for (const auto& [file, text] : cases) {
    // A folder of its own keeps the faulty file of one case out of the next.
    ServiceFolder folder;
    folder.WriteFile("appsettings.json", kSettings);
    // Replaces the valid file just written when the case is about the base file.
    folder.WriteFile(file, text);
    ServiceProcess process(folder, {}, {{"ASPNETCORE_ENVIRONMENT", "Staging"}});
    const auto exitCode = process.WaitForExit();
    EXPECT_NE(exitCode, 0);
    // An empty optional also differs from 0, so without this line a process that never ended would
    // pass the check above.
    EXPECT_NE(exitCode, std::nullopt);
    EXPECT_NE(process.StandardError().find((folder.Path() / file).string()), std::string::npos)
        << process.StandardError();
    EXPECT_EQ(process.StandardOutput().find("Kestrel"), std::string::npos);
  }
  // The base file is required, unlike the environment's file, whose absence is accepted in the
  // settings test.
  ServiceFolder withoutSettings;
  ServiceProcess process(withoutSettings, {});
  EXPECT_NE(process.WaitForExit(), 0);
  EXPECT_NE(process.StandardError().find("'appsettings.json' was not found"), std::string::npos)
      << process.StandardError();
}

TEST_F(ProgramTest, AFailureOfTheGuardedStepsIsReportedInRedTextAndEndsWithExitCodeZero) {
  struct Case {
    std::string settings;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string inError;
  };
  // The failures lie in the logger, the listening address or the connection string. A missing
  // connection string is reported as null and an empty one as empty, so the two messages differ.
  // These failures end with 0, unlike faulty settings files.
  const std::vector<Case> cases = {
      {R"({"Serilog": {"MinimumLevel": "Loud", "WriteTo": ["Console"]}})",
       {},
       "'Loud' is not a log level"},
      {std::string(kSettings), {{"ASPNETCORE_URLS", "http://127.0.0.1:bad"}}, "127.0.0.1:bad"},
      {std::string(kSettings), {{"ASPNETCORE_URLS", "https://127.0.0.1:0"}}, "https"},
      {std::string(kLogSettings), {}, "ArgumentNullException: Value cannot be null. (Parameter 'connectionString')"},
      {R"({"ConnectionStrings": {"MainConnection": ""}, )" + std::string(kLogSettings.substr(1)),
       {},
       "ArgumentException: The value cannot be an empty string. (Parameter 'connectionString')"},
  };
  for (const auto& c : cases) {
    folder_.WriteFile("appsettings.json", c.settings);
    ServiceProcess process(folder_, {}, c.environment);
    EXPECT_EQ(process.WaitForExit(), 0);
    const std::string output = process.StandardOutput();
    // The line feeds on both sides require the message to stand on a line of its own.
    EXPECT_NE(output.find("\nApplication terminated unexpectedly.\n"), std::string::npos) << output;
    const auto errors = Lines(process.StandardError());
    ASSERT_EQ(errors.size(), 1u) << process.StandardError();
    EXPECT_NE(errors[0].find(c.inError), std::string::npos) << errors[0];
    // With an invalid level there is no logger that could write the fatal event, so this check is
    // left out for that case.
    if (c.inError.find("log level") == std::string::npos) {
      EXPECT_NE(output.find("LOG FTL Host terminated unexpectedly."), std::string::npos) << output;
    }
  }
}

TEST_F(ProgramTest, AnAddressInUseIsAStartFailure) {
  ServiceProcess first(folder_, {});
  const unsigned short port = first.Port();
  // The first process must still be running here, since it is what keeps the port taken; it is
  // stopped only after the second one has been examined.
  ServiceProcess second(folder_, {}, {{"ASPNETCORE_URLS", "http://127.0.0.1:" + std::to_string(port)}});
  EXPECT_EQ(second.WaitForExit(), 0);
  EXPECT_NE(second.StandardOutput().find("Application terminated unexpectedly."), std::string::npos);
  EXPECT_NE(second.StandardOutput().find("LOG FTL Host terminated unexpectedly."), std::string::npos);
  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(), 0);
}

}  // namespace

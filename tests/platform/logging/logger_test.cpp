/*
 * Follows log events from the call to the written text: message and output templates, compact
 * JSON, level rules, context properties, caller information and the process-wide logger. Most
 * tests build a pipeline whose text sink appends to an in-memory Capture, log through a Logger on
 * that pipeline and compare the captured text. The sink's writer points back at the Capture, so a
 * Capture has to stay in place for as long as its pipeline writes. Timestamps are tested on the
 * formatter directly, with an event of fixed time. Small helpers before the fixture give log calls
 * a known namespace and count how often an argument is formatted.
 */
#include "platform/logging/logger.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/log_formatter.hpp"

namespace Brastoke::Application::Services {
// Returns the line of its log call.
unsigned LogFromApplication(const Platform::Logging::Logger& logger) {
  // Keep this call and the return statement on adjacent lines, with nothing between them: the
  // function returns the line of the return statement minus one, and the caller information test
  // expects that number in the log.
  logger.Information("from the application");
  return std::source_location::current().line() - 1;
}
}  // namespace Brastoke::Application::Services

namespace Brastoke::Infrastructure {
// Lies outside the namespace that the caller information test configures, so its event must come
// without caller properties.
void LogFromInfrastructure(const Platform::Logging::Logger& logger) {
  logger.Information("from elsewhere");
}
}  // namespace Brastoke::Infrastructure

namespace {

using namespace Platform::Logging;

// The counter is static because the formatter receives a const argument and has no other way to
// report back. It is shared by the whole process, so a test resets it before counting.
struct CountedFormatting {
  static inline int formatted = 0;
};

}  // namespace

// A specialization must be declared in a scope that encloses the fmt template, which is why the
// unnamed namespace is closed before it and opened again after it. Deriving from the string_view
// formatter supplies the parsing of format specifications.
template <>
struct fmt::formatter<CountedFormatting> : fmt::formatter<std::string_view> {
  auto format(const CountedFormatting&, fmt::format_context& context) const {
    ++CountedFormatting::formatted;
    return fmt::formatter<std::string_view>::format("counted", context);
  }
};

namespace {

// The lines a pipeline writes, collected in memory.
struct Capture {
  // Guards the appends alone; the tests read the text directly once their logging is done.
  std::mutex mutex;
  std::string text;

  // The returned function captures this, so the Capture must outlive its use. The mutex member
  // also makes a Capture impossible to copy or move, which keeps that pointer valid.
  TextSink::Writer Writer() {
    return [this](std::string_view written) {
      std::lock_guard lock(mutex);
      text.append(written);
    };
  }
};

// Builds a pipeline with a single text sink. The default minimum, Verbose, is the lowest level
// used here, so tests that are not about levels see their events whatever level they log at.
std::shared_ptr<LoggerPipeline> PipelineWriting(Capture& capture, std::unique_ptr<LogFormatter> formatter,
                                                LogLevel minimum = LogLevel::Verbose) {
  return LoggerConfiguration()
      .MinimumLevel(minimum)
      .WriteTo(std::make_unique<TextSink>(std::move(formatter), capture.Writer()))
      .CreateLogger();
}

std::unique_ptr<LogFormatter> Template(std::string outputTemplate) {
  return std::make_unique<OutputTemplateFormatter>(std::move(outputTemplate));
}

class LoggerTest : public testing::Test {
 protected:
  // Some expected texts contain the offset +00:00, so the zone is fixed to keep them true on a
  // machine in another zone. tzset makes the C library read the changed variable, and this happens
  // before the suite's tests start any threads.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Values that are neither numbers, booleans nor strings, as captured from an identifier and a date.
const Platform::Logging::ScalarText kId{"0190f1c2-7a1e-7cc0-8000-000000000001"};
const Platform::Logging::ScalarText kDay{"2026-12-21"};

// Beyond quoting, the table pins how holes are filled. A named hole without an argument stays as
// written, doubled braces become single ones, and numbered holes pick by position, so "{1} {0}"
// with a and b gives "b" "a". A width of 5 aligns right and -5 left. An argument beyond the holes
// is kept as a property named after its index, here __1, and {Properties} lists just what the
// message has not shown.
TEST_F(LoggerTest, MessagesRenderTheirPropertiesAsTheTemplateSays) {
  struct Case {
    std::string outputTemplate;
    std::function<void(const Logger&)> log;
    std::string expected;
  };
  // Without a format, {Message} quotes strings and writes True or False. With l the quotes go;
  // with j booleans become true or false and strings stay quoted; with lj strings are bare, but
  // ids and dates keep their quotes. A format on the hole itself, such as {a:l}, works when
  // {Message} has none.
  const std::vector<Case> cases = {
      {"{Message}", [](const Logger& l) { l.Information("{method} {path}", "GET", "/api"); },
       R"("GET" "/api")"},
      {"{Message:l}", [](const Logger& l) { l.Information("{method} {path}", "GET", "/api"); }, "GET /api"},
      {"{Message:lj}", [](const Logger& l) { l.Information("{a}", std::string("x\"y")); }, "x\"y"},
      {"{Message:j}", [](const Logger& l) { l.Information("{a}", std::string("x\"y")); }, R"("x\"y")"},
      {"{Message}", [](const Logger& l) { l.Information("{a}", std::string("x\"y")); }, R"("x\"y")"},
      {"{Message:lj}", [](const Logger& l) { l.Information("{a} {b} {id} {day} {n}", true, "s", kId, kDay, 5); },
       R"(true s "0190f1c2-7a1e-7cc0-8000-000000000001" "2026-12-21" 5)"},
      {"{Message:j}", [](const Logger& l) { l.Information("{a} {b} {id}", false, "s", kId); },
       R"(false "s" "0190f1c2-7a1e-7cc0-8000-000000000001")"},
      {"{Message:l}", [](const Logger& l) { l.Information("{a} {b} {id}", true, "s", kId); },
       "True s 0190f1c2-7a1e-7cc0-8000-000000000001"},
      {"{Message}", [](const Logger& l) { l.Information("{a:l} {b:j} {day:j} {c:l}", "s", true, kDay, false); },
       R"(s true "2026-12-21" False)"},
      {"{Message}", [](const Logger& l) { l.Information("n={n} b={b} d={d}", 42, true, 1.5); },
       "n=42 b=True d=1.5"},
      {"{Message}", [](const Logger& l) { l.Information("{n:D4}|{d:F2}|{d:0.000}", 7, 2.5, 2.5); },
       "0007|2.50|2.500"},
      {"{Message}", [](const Logger& l) { l.Information("[{a,5}][{a,-5}]", 12); }, "[   12][12   ]"},
      {"{Message}", [](const Logger& l) { l.Information("{missing} {{literal}} {0bad"); },
       "{missing} {literal} {0bad"},
      {"{Message}", [](const Logger& l) { l.Information("{1} {0}", "a", "b"); }, R"("b" "a")"},
      {"{Message}", [](const Logger& l) { l.Information("{@thing} {$other}", 1, 2); }, "1 2"},
      {"{Message}", [](const Logger& l) { l.Information("{a}", std::optional<int>()); }, "null"},
      {"{Message} {Properties}", [](const Logger& l) { l.Information("{a}", 1, "extra"); },
       R"(1 { __1: "extra", SourceContext: "Test.Category" })"},
      {"{Level:u3} {Level:w3} {Level} {Level:t1}", [](const Logger& l) { l.Warning("w"); },
       "WRN wrn Warning W"},
      {"{Level:u3}", [](const Logger& l) { l.Information("i"); }, "INF"},
      {"{Level:u3}", [](const Logger& l) { l.Fatal("f"); }, "FTL"},
      {"{Level:u3}", [](const Logger& l) { l.Verbose("v"); }, "VRB"},
      {"{SourceContext}|{Missing}|{a}", [](const Logger& l) { l.Debug("{a}", "text"); },
       "Test.Category||text"},
      {"{Message}{NewLine}{Exception}",
       [](const Logger& l) { l.Error(Platform::FormatException("bad"), "failed {x}", 1); },
       "failed 1\nFormatException: bad\n"},
      {"{Message}{Exception}", [](const Logger& l) { l.Error("no exception"); }, "no exception"},
  };
  for (const auto& c : cases) {
    // A fresh Capture and pipeline for each case keep earlier events out of the compared text.
    Capture capture;
    const Logger logger(PipelineWriting(capture, Template(c.outputTemplate)), "Test.Category");
    c.log(logger);
    EXPECT_EQ(capture.text, c.expected) << c.outputTemplate;
  }
}

TEST_F(LoggerTest, TimestampsFollowTheirFormat) {
  // The fraction is .891234 s: six digits, so that cutting, padding and trimming give different
  // texts.
  const auto time = std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{15} +
                    std::chrono::minutes{6} + std::chrono::seconds{7} + std::chrono::microseconds{891234};
  const MessageTemplate empty("");
  const LogEvent event{time, LogLevel::Information, empty, {}, {}};
  // fff cuts the fraction to 891, o pads it to seven digits as 8912340, and FFFFFFF drops that
  // trailing zero again. hh with tt turns 15 into 03 PM. Quoted text and a character after a
  // backslash are literal, so H\\h gives 15h.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{Timestamp:HH:mm:ss.fff zzz}", "15:06:07.891 +00:00"},
      {"{Timestamp:yyyy-MM-dd HH:mm:ss}", "2026-03-04 15:06:07"},
      {"{Timestamp:hh:mm tt}", "03:06 PM"},
      {"{Timestamp:o}", "2026-03-04T15:06:07.8912340+00:00"},
      {"{Timestamp:dddd, MMMM d 'at' H\\h}", "Wednesday, March 4 at 15h"},
      {"{Timestamp}", "03/04/2026 15:06:07 +00:00"},
      {"{Timestamp:FFFFFFF}", "891234"},
  };
  for (const auto& [outputTemplate, expected] : cases) {
    std::string text;
    OutputTemplateFormatter(outputTemplate).Format(event, text);
    EXPECT_EQ(text, expected) << outputTemplate;
  }
}

TEST_F(LoggerTest, CompactJsonCarriesTemplatePropertiesAndLevelExceptForInformation) {
  Capture capture;
  const Logger logger(PipelineWriting(capture, std::make_unique<CompactJsonFormatter>()), "Cat");
  logger.Information("Hello {name}", "w\"o\nrld");
  logger.Debug("took {duration:F1} ms {@at}", 2.375, "x");
  logger.Error(Platform::InvalidOperationException("boom"), "failed");
  std::istringstream lines(capture.text);
  std::vector<std::string> events;
  // The time differs from run to run, so each line is compared from its "@mt" member on.
  for (std::string line; std::getline(lines, line);) events.push_back(line.substr(line.find(",\"@mt\"")));
  // An assertion that ends the test, because the checks below index into the vector.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], R"(,"@mt":"Hello {name}","name":"w\"o\nrld","SourceContext":"Cat"})");
  // "@r" holds the rendered text of the hole that has a format: F1 turns 2.375 into 2.4, while the
  // property keeps 2.375. The hole {@at} has no format and adds nothing there, and its property
  // name loses the @.
  EXPECT_EQ(
      events[1],
      R"(,"@mt":"took {duration:F1} ms {@at}","@r":["2.4"],"@l":"Debug","duration":2.375,"at":"x","SourceContext":"Cat"})");
  EXPECT_EQ(events[2],
            R"(,"@mt":"failed","@l":"Error","@x":"InvalidOperationException: boom","SourceContext":"Cat"})");
  EXPECT_TRUE(capture.text.starts_with("{\"@t\":\"")) << capture.text;
  // Measures the time without its Z. The 6 is the length of "@t":" including its quotes, and 27 is
  // 19 characters for date and time, a point and seven fraction digits.
  EXPECT_EQ(capture.text.find("Z\",\"@mt\"") - capture.text.find("\"@t\":\"") - 6, 27u) << capture.text;
}

TEST_F(LoggerTest, MinimumLevelsFollowTheLongestMatchingCategoryPrefix) {
  Capture capture;
  auto pipeline = LoggerConfiguration()
                      .MinimumLevel(LogLevel::Information)
                      .MinimumLevelOverride("Microsoft", LogLevel::Warning)
                      .MinimumLevelOverride("Microsoft.Hosting", LogLevel::Debug)
                      .WriteTo(std::make_unique<TextSink>(Template("{Message}"), capture.Writer()))
                      .CreateLogger();
  struct Case {
    std::string category;
    LogLevel level;
    bool enabled;
  };
  // A prefix matches at a dot or at the full name, so "MicrosoftX" keeps the general level
  // Information. "Microsoft.Hosting.Lifetime" matches both overrides and takes Debug from the
  // longer one; "Microsoft.AspNetCore" matches just the shorter and needs Warning.
  const std::vector<Case> cases = {
      {"Brastoke.Application", LogLevel::Information, true},
      {"Brastoke.Application", LogLevel::Debug, false},
      {"Microsoft", LogLevel::Information, false},
      {"Microsoft.AspNetCore", LogLevel::Warning, true},
      {"MicrosoftX", LogLevel::Information, true},
      {"Microsoft.Hosting.Lifetime", LogLevel::Debug, true},
      {"Microsoft.Hosting.Lifetime", LogLevel::Verbose, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Logger(pipeline, c.category).IsEnabled(c.level), c.enabled)
        << c.category << " " << LevelName(c.level);
  }
}

TEST_F(LoggerTest, ChangedLevelsReachLoggersThatCachedTheOldOnes) {
  Capture capture;
  auto pipeline = PipelineWriting(capture, Template("{Message}{NewLine}"), LogLevel::Information);
  const Logger logger(pipeline, "Any");
  // This first question gives the logger the chance to remember the old level before the rules
  // change.
  EXPECT_FALSE(logger.IsEnabled(LogLevel::Debug));
  // The rules are replaced on the pipeline while the logger stays the same object. They are first
  // loosened to Debug and then tightened to Error, since a stale level could go wrong in either
  // direction.
  pipeline->SetLevelRules(LevelRules{LogLevel::Debug, {}});
  EXPECT_TRUE(logger.IsEnabled(LogLevel::Debug));
  pipeline->SetLevelRules(LevelRules{LogLevel::Error, {}});
  logger.Warning("dropped");
  logger.Error("kept");
  EXPECT_EQ(capture.text, "kept\n");
}

TEST_F(LoggerTest, ArgumentsOfDisabledLevelsAreNeverFormatted) {
  Capture capture;
  const Logger logger(PipelineWriting(capture, Template("{Message}{NewLine}"), LogLevel::Information), "Any");
  CountedFormatting::formatted = 0;
  logger.Debug("{value}", CountedFormatting{});
  // The argument object is still constructed by the caller; what a disabled level saves is turning
  // it into text.
  EXPECT_EQ(CountedFormatting::formatted, 0);
  logger.Information("{value}", CountedFormatting{});
  EXPECT_EQ(CountedFormatting::formatted, 1);
  EXPECT_EQ(capture.text, "counted\n");
}

TEST_F(LoggerTest, ScopePropertiesJoinEveryEventAndYieldToMessageProperties) {
  Capture capture;
  const Logger root(PipelineWriting(capture, Template("{Message:l} {Properties}{NewLine}")), "Cat");
  // WithProperties gives a new logger and leaves root as it was, which the "outside" event below
  // confirms.
  const Logger request =
      root.WithProperties({{"CorrelationId", std::string("c-1")}, {"Id", std::int64_t{5}}});
  // The inner Id 6 replaces the outer 5 and does not appear next to it. ForContext changes the
  // source context but keeps the properties gathered so far.
  const Logger nested = request.WithProperties({{"Id", std::int64_t{6}}}).ForContext("Other");
  request.Information("plain");
  nested.Information("nested");
  // The message's own CorrelationId wins over the scope's. As the message already shows it,
  // {Properties} lists neither.
  request.Information("{CorrelationId}", "own");
  root.Information("outside");
  EXPECT_EQ(capture.text,
            "plain { SourceContext: \"Cat\", CorrelationId: \"c-1\", Id: 5 }\n"
            "nested { SourceContext: \"Other\", CorrelationId: \"c-1\", Id: 6 }\n"
            "own { SourceContext: \"Cat\", Id: 5 }\n"
            "outside { SourceContext: \"Cat\" }\n");
}

TEST_F(LoggerTest, CallerInformationIsAddedOnlyForTheConfiguredNamespace) {
  Capture capture;
  auto pipeline =
      LoggerConfiguration()
          .MinimumLevel(LogLevel::Information)
          .EnrichWithCallerInfo("Brastoke.Application")
          .WriteTo(std::make_unique<TextSink>(std::make_unique<CompactJsonFormatter>(), capture.Writer()))
          .CreateLogger();
  const Logger logger(pipeline, "");
  // The order of these two calls decides which captured line is which below.
  const unsigned line = Brastoke::Application::Services::LogFromApplication(logger);
  Brastoke::Infrastructure::LogFromInfrastructure(logger);
  std::istringstream lines(capture.text);
  std::string application;
  std::string elsewhere;
  std::getline(lines, application);
  std::getline(lines, elsewhere);
  EXPECT_NE(application.find(R"("Method":"LogFromApplication","Namespace":"Brastoke.Application.Services")"),
            std::string::npos)
      << application;
  // The match starts at the file name, so the directory of the build does not matter, and it ends
  // before the column's value, which is left open.
  EXPECT_NE(application.find(fmt::format("logger_test.cpp\",\"LineNumber\":{},\"ColumnNumber\":", line)),
            std::string::npos)
      << application;
  EXPECT_EQ(elsewhere.find("Method"), std::string::npos) << elsewhere;
}

TEST_F(LoggerTest, TheProcessLoggerIsSilentUntilInstalledAndAfterClosing) {
  Capture capture;
  // Created before any pipeline is installed and never bound to one, so it has to find the
  // process-wide pipeline when it logs.
  const Logger early("Early");
  early.Information("lost");
  EXPECT_FALSE(early.IsEnabled(LogLevel::Fatal));
  Log::SetLogger(PipelineWriting(capture, Template("{SourceContext}: {Message:l}{NewLine}")));
  early.Information("kept");
  Log::ForContext("Later").Warning("also {what}", "kept");
  // Has to run before the test ends, because the installed pipeline writes into the local Capture.
  // It also leaves the process logger silent for the tests that follow.
  Log::CloseAndFlush();
  early.Fatal("lost again");
  EXPECT_EQ(capture.text, "Early: kept\nLater: also kept\n");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveLines) {
  Capture capture;
  const Logger logger(PipelineWriting(capture, Template("{Message:l}{NewLine}")), "Any");
  constexpr int kThreads = 8;
  constexpr int kEvents = 500;
  {
    // A jthread joins when it is destroyed, so the end of this block waits for all writers before
    // the text is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kEvents; ++i)
          logger.Information("{thread}-{index}-{padding}", t, i, std::string(200, 'x'));
      });
    }
  }
  std::istringstream lines(capture.text);
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Capture locks each write, so lines could still mix if one event were written in several
    // pieces. The padding comes last in the message, so a line that was cut off or lost its line
    // break would show up here or in the count.
    EXPECT_TRUE(line.ends_with(std::string(200, 'x'))) << line;
    seen.insert(line);
  }
  // Thread and index make each message unique, so 8 x 500 = 4000 distinct lines are expected; a
  // lost, merged or repeated event would give fewer.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEvents));
}

TEST_F(LoggerTest, LevelNamesParseWithoutRegardToCase) {
  EXPECT_EQ(ParseLogLevel("warning"), LogLevel::Warning);
  EXPECT_EQ(ParseLogLevel("VERBOSE"), LogLevel::Verbose);
  // An unknown name gives no level at all, not a default, and so does empty text.
  EXPECT_EQ(ParseLogLevel("Trace"), std::nullopt);
  EXPECT_EQ(ParseLogLevel(""), std::nullopt);
}

}  // namespace

/*
 * Checks that LogDebug and LogInformation take a function that builds the message and call it only
 * if the level is enabled. Each round sets another minimum level, counts the calls and compares
 * the count with the events that reached a recording sink.
 */
#include "shared/infrastructure/extensions/logger_extensions.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Platform::Logging;
using Brastoke::Shared::Infrastructure::Extensions::LogDebug;
using Brastoke::Shared::Infrastructure::Extensions::LogInformation;

struct Recorded {
  LogLevel level;
  std::string message;
  bool hasException;
};

// Writes into a vector owned by the test, which must outlive the logger; declaring events before
// logger below ensures that.
class RecordingSink final : public LogSink {
 public:
  explicit RecordingSink(std::vector<Recorded>& events) : events_(events) {}
  void Emit(const LogEvent& event) noexcept override {
    std::string message;
    // Rendered at once, so the record keeps plain text and nothing that refers to the event.
    event.Template.Render(event.Properties, message);
    events_.push_back({event.Level, std::move(message), !event.Exception.empty()});
  }

 private:
  std::vector<Recorded>& events_;
};

TEST(LoggerExtensions, BuildTheMessageOnlyWhenTheLevelIsEnabled) {
  for (const LogLevel minimum : {LogLevel::Debug, LogLevel::Information, LogLevel::Warning}) {
    std::vector<Recorded> events;
    const Logger logger(LoggerConfiguration()
                            .MinimumLevel(minimum)
                            .WriteTo(std::make_unique<RecordingSink>(events))
                            .CreateLogger(),
                        "Brastoke.Shared.Infrastructure.Database.Sql");
    int built = 0;
    LogDebug(logger, [&] {
      ++built;
      return std::string("Sql: SELECT 1");
    });
    LogInformation(logger, [&] {
      ++built;
      return std::string("BEGIN GetAsync");
    });
    // Debug lets both calls through, Information only the second, Warning neither.
    const int enabled = minimum == LogLevel::Debug ? 2 : minimum == LogLevel::Information ? 1 : 0;
    EXPECT_EQ(built, enabled);
    ASSERT_EQ(events.size(), static_cast<std::size_t>(enabled));
    if (enabled == 2) {
      EXPECT_EQ(events[0].level, LogLevel::Debug);
      EXPECT_EQ(events[0].message, "Sql: SELECT 1");
    }
    if (enabled >= 1) {
      // The information event is logged last, so back() finds it whether one or two events were
      // recorded.
      EXPECT_EQ(events.back().level, LogLevel::Information);
      EXPECT_EQ(events.back().message, "BEGIN GetAsync");
      EXPECT_FALSE(events.back().hasException);
    }
  }
}

}  // namespace

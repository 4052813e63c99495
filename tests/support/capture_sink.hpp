#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/logging/logger.hpp"

namespace Tests {

struct CapturedEvent {
  Platform::Logging::LogLevel Level;
  std::string Message;
  std::string Exception;
  Platform::Logging::PropertyList Properties;
  /// The message with its properties filled in, texts without quotes.
  std::string Rendered;
};

/// Keeps every event written to it; `Logger` gives a logger of one category over it.
class CaptureSink : public Platform::Logging::LogSink {
 public:
  void Emit(const Platform::Logging::LogEvent& event) noexcept override {
    std::string rendered;
    event.Template.Render(event.Properties, rendered, "l");
    std::lock_guard lock(mutex_);
    events_.push_back({event.Level, std::string(event.Template.Text()), event.Exception, event.Properties,
                       std::move(rendered)});
  }

  // Returns a copy made under the lock, so the caller can walk through it while logging goes on.
  std::vector<CapturedEvent> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<std::string> Messages(Platform::Logging::LogLevel level) const {
    std::vector<std::string> messages;
    // Events takes the lock itself. Holding mutex_ here as well would lock it twice on one thread,
    // which std::mutex does not allow.
    for (const auto& event : Events()) {
      if (event.Level == level) messages.push_back(event.Message);
    }
    return messages;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

/// A logger writing to a new capture sink from `minimum` up.
inline Platform::Logging::Logger CaptureLogger(std::shared_ptr<CaptureSink>& sink, Platform::Logging::LogLevel minimum) {
  sink = std::make_shared<CaptureSink>();
  // The pipeline takes sole ownership of its sinks, while the test needs to keep hold of the
  // capture sink; this forwarder is given away in its place.
  struct Forward : Platform::Logging::LogSink {
    std::shared_ptr<CaptureSink> Target;
    void Emit(const Platform::Logging::LogEvent& event) noexcept override { Target->Emit(event); }
  };
  auto forward = std::make_unique<Forward>();
  forward->Target = sink;
  std::vector<std::unique_ptr<Platform::Logging::LogSink>> sinks;
  sinks.push_back(std::move(forward));
  auto pipeline = std::make_shared<Platform::Logging::LoggerPipeline>(Platform::Logging::LevelRules{minimum, {}},
                                                                      std::move(sinks), std::nullopt);
  return Platform::Logging::Logger(pipeline, "Tests.Sql");
}

}  // namespace Tests

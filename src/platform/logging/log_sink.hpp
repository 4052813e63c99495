#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/logging/log_event.hpp"
#include "platform/logging/log_formatter.hpp"

namespace Platform::Logging {

class LogSink {
 public:
  virtual ~LogSink() = default;
  /// Called from any thread; must not throw.
  virtual void Emit(const LogEvent& event) noexcept = 0;
};

/// Formats each event and hands its whole text to `write` at once, one event at a time, so that lines
/// of concurrent writers never interleave.
class TextSink final : public LogSink {
 public:
  using Writer = std::function<void(std::string_view)>;

  /// Events below `minimum` are left out.
  TextSink(std::unique_ptr<LogFormatter> formatter, Writer write, LogLevel minimum = LogLevel::Verbose);
  void Emit(const LogEvent& event) noexcept override;

 private:
  std::unique_ptr<LogFormatter> formatter_;
  LogLevel minimum_;
  Writer write_;
  std::mutex mutex_;
};

/// Writes to standard output and flushes, so that a reader of the stream sees each event at once.
TextSink::Writer StandardOutputWriter();

}  // namespace Platform::Logging

#include "platform/logging/log_sink.hpp"

#include <cstdio>
#include <string>

namespace Platform::Logging {

TextSink::TextSink(std::unique_ptr<LogFormatter> formatter, Writer write, LogLevel minimum)
    : formatter_(std::move(formatter)), minimum_(minimum), write_(std::move(write)) {}

void TextSink::Emit(const LogEvent& event) noexcept {
  if (event.Level < minimum_) return;
  try {
    std::string text;
    formatter_->Format(event, text);
    std::lock_guard lock(mutex_);
    write_(text);
  } catch (...) {
    // A log line that cannot be written must not take the caller down.
  }
}

TextSink::Writer StandardOutputWriter() {
  return [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
}

}  // namespace Platform::Logging

/*
 * Lets callers pass a callable that builds the message, so the cost of building it is paid only
 * when the level is enabled. LogDebug and LogInformation fix the level and capture the caller's
 * source location; both go through LogLazily, which checks the level, calls the callable once and
 * writes its text.
 */
#pragma once

#include <concepts>
#include <source_location>
#include <string>

#include "platform/logging/logger.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {

/// Writes the text of `message()` at `level` when the logger has the level enabled; otherwise
/// `message` is not called.
template <std::invocable Message>
void LogLazily(const Platform::Logging::Logger& logger, Platform::Logging::LogLevel level, Message&& message,
               std::source_location location) {
  if (!logger.IsEnabled(level)) return;
  const std::string text = std::forward<Message>(message)();
  logger.Write(level, Platform::Logging::MessageTemplateText(text, location));
}

// The default location is evaluated at the call site, so it names the caller's line; it is handed
// on as an argument to keep that line.
template <std::invocable Message>
void LogDebug(const Platform::Logging::Logger& logger, Message&& message,
              std::source_location location = std::source_location::current()) {
  LogLazily(logger, Platform::Logging::LogLevel::Debug, std::forward<Message>(message), location);
}

template <std::invocable Message>
void LogInformation(const Platform::Logging::Logger& logger, Message&& message,
                    std::source_location location = std::source_location::current()) {
  LogLazily(logger, Platform::Logging::LogLevel::Information, std::forward<Message>(message), location);
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

/*
 * Holds what the logger records about one event, for sinks and formatters to read.
 */
#pragma once

#include <chrono>
#include <string>

#include "platform/logging/log_level.hpp"
#include "platform/logging/message_template.hpp"
#include "platform/logging/property_value.hpp"

namespace Platform::Logging {

struct LogEvent {
  std::chrono::system_clock::time_point Timestamp;
  LogLevel Level = LogLevel::Information;
  // Not owned: the template must outlive the event.
  const MessageTemplate& Template;
  PropertyList Properties;
  std::string Exception;  // empty when the event carries none
};

}  // namespace Platform::Logging

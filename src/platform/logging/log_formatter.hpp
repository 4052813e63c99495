#pragma once

#include <string>
#include <string_view>

#include "platform/logging/log_event.hpp"
#include "platform/logging/message_template.hpp"

namespace Platform::Logging {

class LogFormatter {
 public:
  virtual ~LogFormatter() = default;
  /// Appends the event's text, line break included.
  virtual void Format(const LogEvent& event, std::string& out) const = 0;
};

/// Text lines after an output template such as "[{Timestamp:HH:mm:ss} {Level:u3}] {Message:lj}{NewLine}":
/// Timestamp (with a date-and-time format), Level (u3, w3, ...), Message (l, j), NewLine, Exception (its
/// text and a line break, when there is one), Properties (those that neither template shows) and any other
/// property by name (strings without quotes; nothing when absent).
class OutputTemplateFormatter final : public LogFormatter {
 public:
  static constexpr std::string_view kDefaultTemplate =
      "[{Timestamp:HH:mm:ss} {Level:u3}] {Message:lj}{NewLine}{Exception}";

  explicit OutputTemplateFormatter(std::string outputTemplate = std::string(kDefaultTemplate));
  void Format(const LogEvent& event, std::string& out) const override;

 private:
  void RenderProperties(const LogEvent& event, std::string_view format, std::string& out) const;

  std::string text_;
  MessageTemplate template_;
};

/// One JSON object per line: "@t" (UTC time), "@mt" (the template), "@r" (renderings of holes that carry
/// a format), "@l" (the level, left out for Information), "@x" (the exception), then every property;
/// a property name that begins with '@' gets a second '@'.
class CompactJsonFormatter final : public LogFormatter {
 public:
  void Format(const LogEvent& event, std::string& out) const override;
};

}  // namespace Platform::Logging

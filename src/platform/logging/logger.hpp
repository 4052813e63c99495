#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/config/configuration.hpp"
#include "platform/logging/log_level.hpp"
#include "platform/logging/log_sink.hpp"
#include "platform/logging/property_value.hpp"

namespace Platform::Logging {

/// Which level each category logs from: `Default`, or the level of the longest `Overrides` prefix that
/// equals the category or is followed in it by '.'.
struct LevelRules {
  LogLevel Default = LogLevel::Information;
  std::vector<std::pair<std::string, LogLevel>> Overrides;
  bool operator==(const LevelRules&) const = default;
};

/// Minimum levels, sinks and enrichment of one logger; shared by every `Logger` that writes to it.
class LoggerPipeline {
 public:
  LoggerPipeline(LevelRules rules, std::vector<std::unique_ptr<LogSink>> sinks,
                 std::optional<std::string> callerInfoNamespace);
  /// Writes nothing: the process logger before one is installed.
  static std::shared_ptr<LoggerPipeline> Silent();

  /// The lowest level that `category` writes; one above Fatal when it writes nothing.
  int MinimumLevelFor(std::string_view category) const;
  /// Replaces the minimum levels (a reloaded configuration); loggers see the change at their next check.
  void SetLevelRules(LevelRules rules);
  LevelRules Rules() const;
  const std::optional<std::string>& CallerInfoNamespace() const { return callerInfoNamespace_; }
  void Dispatch(const LogEvent& event) const noexcept;
  /// Keeps `token` (a subscription to settings changes) for the life of the pipeline.
  void Hold(std::shared_ptr<void> token) { tokens_.push_back(std::move(token)); }

 private:
  std::atomic<std::shared_ptr<const LevelRules>> rules_;
  std::vector<std::shared_ptr<void>> tokens_;
  std::vector<std::unique_ptr<LogSink>> sinks_;
  std::optional<std::string> callerInfoNamespace_;
};

/// Builds a `LoggerPipeline` step by step.
class LoggerConfiguration {
 public:
  /// Reads the logger settings of `section` of `root`:
  ///   "MinimumLevel": a level name, or {"Default": level, "Override": {"category prefix": level}};
  ///   "WriteTo": a list (or object) of sinks {"Name": "Console", "Args": {...}}, where the console's
  ///   "Args" take "outputTemplate", "formatter" (a CompactJsonFormatter type name, or {"type": ...}) and
  ///   "restrictedToMinimumLevel". Level names ignore case. Changes of the minimum levels on disk take
  ///   effect while the process runs. Throws `InvalidOperationException` for an unknown level or
  ///   formatter; sinks of other names are skipped with a note on standard error.
  LoggerConfiguration& ReadFrom(const Config::Configuration& root, std::string_view section);
  LoggerConfiguration& MinimumLevel(LogLevel level);
  LoggerConfiguration& MinimumLevelOverride(std::string categoryPrefix, LogLevel level);
  LoggerConfiguration& WriteTo(std::unique_ptr<LogSink> sink);
  /// Events logged from code in the namespace `namespacePrefix` (dotted, "Brastoke.Application") carry
  /// "Method", "Namespace", "SourceFile", "LineNumber" and "ColumnNumber" of the call.
  LoggerConfiguration& EnrichWithCallerInfo(std::string namespacePrefix);
  std::shared_ptr<LoggerPipeline> CreateLogger();

 private:
  LevelRules rules_;
  std::vector<std::unique_ptr<LogSink>> sinks_;
  std::optional<std::string> callerInfoNamespace_;
  const Config::Configuration* settings_ = nullptr;
  std::string settingsSection_;
};

/// The template of a log call together with the place of the call (for the caller-information
/// enrichment); made implicitly from a string literal or any text.
struct MessageTemplateText {
  template <typename Source>
  requires std::is_convertible_v<const Source&, std::string_view> MessageTemplateText(
      const Source& text, std::source_location location = std::source_location::current())
      : Text(text), Location(location) {}

  std::string_view Text;
  std::source_location Location;
};

/// A category ("Brastoke.Application.Services.SchemaService") and the properties of the logging scope
/// it writes in, over the process logger (or a pipeline of its own). Cheap to copy; safe to share
/// between threads. The level check is two atomic loads; arguments are captured only for enabled levels.
///
///   logger.Debug("Request Begin: {method} {path}", method, path);
///   logger.Error(exception, "GetResultAsync");
class Logger {
 public:
  /// Writes to the process logger, whichever is installed at the time of each call.
  Logger() = default;
  explicit Logger(std::string_view category);
  Logger(std::shared_ptr<LoggerPipeline> pipeline, std::string_view category);
  Logger(const Logger& other);
  Logger& operator=(const Logger& other);

  /// The same scope with another category.
  Logger ForContext(std::string_view category) const;
  /// A logging scope: `properties` join every event of the returned logger (replacing scope properties
  /// of the same name); properties of the message itself take precedence over them.
  Logger WithProperties(PropertyList properties) const;

  std::string_view Category() const;
  const PropertyList& ScopeProperties() const;

  bool IsEnabled(LogLevel level) const noexcept;

  template <typename... Args>
  void Write(LogLevel level, MessageTemplateText text, const Args&... args) const {
    if (IsEnabled(level)) WriteEvent(level, nullptr, text, {MakePropertyValue(args)...});
  }
  template <typename... Args>
  void Write(LogLevel level, const std::exception& error, MessageTemplateText text,
             const Args&... args) const {
    if (IsEnabled(level)) WriteEvent(level, &error, text, {MakePropertyValue(args)...});
  }

#define PLATFORM_LOGGING_LEVEL_METHOD(Name)                                                     \
  template <typename... Args>                                                                   \
  void Name(MessageTemplateText text, const Args&... args) const {                              \
    Write(LogLevel::Name, text, args...);                                                       \
  }                                                                                             \
  template <typename... Args>                                                                   \
  void Name(const std::exception& error, MessageTemplateText text, const Args&... args) const { \
    Write(LogLevel::Name, error, text, args...);                                                \
  }
  PLATFORM_LOGGING_LEVEL_METHOD(Verbose)
  PLATFORM_LOGGING_LEVEL_METHOD(Debug)
  PLATFORM_LOGGING_LEVEL_METHOD(Information)
  PLATFORM_LOGGING_LEVEL_METHOD(Warning)
  PLATFORM_LOGGING_LEVEL_METHOD(Error)
  PLATFORM_LOGGING_LEVEL_METHOD(Fatal)
#undef PLATFORM_LOGGING_LEVEL_METHOD

 private:
  struct State {
    std::shared_ptr<LoggerPipeline> Pipeline;  // none: the process logger
    std::string Category;
    PropertyList Scope;
  };

  std::shared_ptr<LoggerPipeline> CurrentPipeline() const;
  void WriteEvent(LogLevel level, const std::exception* error, const MessageTemplateText& text,
                  std::vector<PropertyValue> arguments) const;

  std::shared_ptr<const State> state_;
  mutable std::atomic<std::uint64_t> levelCache_{0};  // generation << 8 | minimum level
};

/// The process logger.
namespace Log {
/// Installs `pipeline` as the process logger.
void SetLogger(std::shared_ptr<LoggerPipeline> pipeline);
std::shared_ptr<LoggerPipeline> Pipeline();
/// Puts the silent logger back; events in flight finish on the old one.
void CloseAndFlush();
/// A logger of `category` over the process logger.
Logger ForContext(std::string_view category);
}  // namespace Log

/// "Type: message" of `error` and of every exception nested in it, joined with " ---> ".
std::string DescribeExceptionChain(const std::exception& error);

}  // namespace Platform::Logging

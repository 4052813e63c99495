/*
 * Answers whether a level is enabled for a category, and builds events and passes them to the
 * sinks of a pipeline. A logger is a handle on shared immutable state plus a cached minimum level;
 * without a pipeline of its own it looks up the process-wide one at each use. Changes to the rules
 * or to the process logger store the new data first and then raise a global generation, which
 * makes the cached levels stale.
 */
#include "platform/logging/logger.hpp"

#include <chrono>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/message_template.hpp"

namespace Platform::Logging {
namespace {

// One above the highest level, so that no level reaches it; stands for a pipeline without sinks.
constexpr int kNothing = static_cast<int>(LogLevel::Fatal) + 1;

// Bumped whenever any pipeline's levels or the process logger change, so that cached level checks
// know to look again. Starts at 1: a cache of 0 is never valid.
std::atomic<std::uint64_t> gGeneration{1};

std::atomic<std::shared_ptr<LoggerPipeline>>& ProcessPipeline() {
  // A local static is built on first use, so logging during static initialization elsewhere
  // already finds a silent pipeline.
  static std::atomic<std::shared_ptr<LoggerPipeline>> pipeline{LoggerPipeline::Silent()};
  return pipeline;
}

bool MatchesPrefix(std::string_view category, std::string_view prefix) {
  // The prefix must end at a dot or at the end of the category: "Platform" matches "Platform.Json"
  // but not "PlatformX".
  return category.starts_with(prefix) && (category.size() == prefix.size() || category[prefix.size()] == '.');
}

// The qualified name of the function in a compiler's function signature ("R ns::C::F(args)"), its
// template arguments removed: {"ns.C", "F"}.
std::pair<std::string, std::string> SplitFunctionName(std::string_view signature) {
  // Drops the list of template arguments that GCC appends to the signature.
  if (const auto with = signature.find(" [with "); with != std::string_view::npos)
    signature = signature.substr(0, with);
  int angle = 0;
  std::size_t open = signature.size();
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const char c = signature[i];
    if (c == '<') ++angle;
    if (c == '>') --angle;
    if (c == '(' && angle == 0) {
      // In "operator()(int)" the first parenthesis belongs to the name; the search goes on to the
      // one that opens the parameters.
      if (signature.substr(0, i).ends_with("operator") && signature.substr(i).starts_with("()(")) continue;
      open = i;
      break;
    }
  }
  std::string_view qualified = signature.substr(0, open);
  angle = 0;
  // Searches backwards for the last space outside template arguments, which ends the return type.
  // Going this way, '>' opens a level and '<' closes it.
  for (std::size_t i = qualified.size(); i-- > 0;) {
    if (qualified[i] == '>') ++angle;
    if (qualified[i] == '<') --angle;
    if (qualified[i] == ' ' && angle == 0) {
      qualified = qualified.substr(i + 1);
      break;
    }
  }
  std::vector<std::string> segments(1);
  angle = 0;
  for (std::size_t i = 0; i < qualified.size(); ++i) {
    const char c = qualified[i];
    if (c == '<') ++angle;
    if (c == '>') --angle;
    // The closing '>' needs its own test because the count is already back at 0. '*' and '&' can
    // cling to the name from a return type, as in "int *ns::F".
    if (angle > 0 || c == '>' || c == '*' || c == '&') continue;
    if (c == ':' && i + 1 < qualified.size() && qualified[i + 1] == ':') {
      segments.emplace_back();
      ++i;
      continue;
    }
    segments.back().push_back(c);
  }
  // For "void ns::C<int>::F(int)" the segments are ns, C and F, which gives the scope "ns.C" and
  // the method "F".
  std::string method = segments.back();
  segments.pop_back();
  std::string scope;
  for (const auto& segment : segments) {
    if (!scope.empty()) scope.push_back('.');
    scope.append(segment);
  }
  return {scope, method};
}

// The first value under a name wins, so the order of calls decides which source takes precedence.
void AddIfAbsent(PropertyList& properties, const std::string& name, PropertyValue value) {
  if (FindProperty(properties, name) == nullptr) properties.push_back(LogProperty{name, std::move(value)});
}

void AddCallerInfo(const std::string& namespacePrefix, const std::source_location& location,
                   PropertyList& properties) {
  auto [scope, method] = SplitFunctionName(location.function_name());
  // Callers outside the configured namespace get no caller properties.
  if (!MatchesPrefix(scope, namespacePrefix)) return;
  AddIfAbsent(properties, "Method", std::move(method));
  AddIfAbsent(properties, "Namespace", std::move(scope));
  AddIfAbsent(properties, "SourceFile", std::string(location.file_name()));
  AddIfAbsent(properties, "LineNumber", static_cast<std::int64_t>(location.line()));
  AddIfAbsent(properties, "ColumnNumber", static_cast<std::int64_t>(location.column()));
}

}  // namespace

LoggerPipeline::LoggerPipeline(LevelRules rules, std::vector<std::unique_ptr<LogSink>> sinks,
                               std::optional<std::string> callerInfoNamespace)
    : rules_(std::make_shared<const LevelRules>(std::move(rules))),
      sinks_(std::move(sinks)),
      callerInfoNamespace_(std::move(callerInfoNamespace)) {}

std::shared_ptr<LoggerPipeline> LoggerPipeline::Silent() {
  return std::make_shared<LoggerPipeline>(LevelRules{}, std::vector<std::unique_ptr<LogSink>>{},
                                          std::nullopt);
}

int LoggerPipeline::MinimumLevelFor(std::string_view category) const {
  if (sinks_.empty()) return kNothing;
  // Holding the snapshot keeps these rules alive if SetLevelRules replaces them during the loop.
  const auto rules = rules_.load();
  std::size_t longest = 0;
  LogLevel level = rules->Default;
  for (const auto& [prefix, overrideLevel] : rules->Overrides) {
    // The longest matching prefix wins, and >= lets the later of two equal ones replace the
    // earlier. With Platform at Warning and Platform.Json at Debug, Platform.Json.Writer gets
    // Debug.
    if (prefix.size() >= longest && MatchesPrefix(category, prefix)) {
      longest = prefix.size();
      level = overrideLevel;
    }
  }
  return static_cast<int>(level);
}

void LoggerPipeline::SetLevelRules(LevelRules rules) {
  // Must precede the increment: otherwise a logger could cache the old rules under the new
  // generation and keep them.
  rules_.store(std::make_shared<const LevelRules>(std::move(rules)));
  gGeneration.fetch_add(1, std::memory_order_release);
}

LevelRules LoggerPipeline::Rules() const {
  return *rules_.load();
}

void LoggerPipeline::Dispatch(const LogEvent& event) const noexcept {
  for (const auto& sink : sinks_) sink->Emit(event);
}

LoggerConfiguration& LoggerConfiguration::MinimumLevel(LogLevel level) {
  rules_.Default = level;
  return *this;
}

LoggerConfiguration& LoggerConfiguration::MinimumLevelOverride(std::string categoryPrefix, LogLevel level) {
  rules_.Overrides.emplace_back(std::move(categoryPrefix), level);
  return *this;
}

LoggerConfiguration& LoggerConfiguration::WriteTo(std::unique_ptr<LogSink> sink) {
  sinks_.push_back(std::move(sink));
  return *this;
}

LoggerConfiguration& LoggerConfiguration::EnrichWithCallerInfo(std::string namespacePrefix) {
  callerInfoNamespace_ = std::move(namespacePrefix);
  return *this;
}

Logger::Logger(std::string_view category)
    : state_(std::make_shared<const State>(State{nullptr, std::string(category), {}})) {}

Logger::Logger(std::shared_ptr<LoggerPipeline> pipeline, std::string_view category)
    : state_(std::make_shared<const State>(State{std::move(pipeline), std::string(category), {}})) {}

// Written out because an atomic member cannot be copied. The cached level stays valid, as the copy
// shares the same category and pipeline.
Logger::Logger(const Logger& other)
    : state_(other.state_), levelCache_(other.levelCache_.load(std::memory_order_relaxed)) {}

Logger& Logger::operator=(const Logger& other) {
  state_ = other.state_;
  levelCache_.store(other.levelCache_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return *this;
}

// Keeps the pipeline and scope properties but does not carry the cached level over, since another
// category may have another minimum.
Logger Logger::ForContext(std::string_view category) const {
  Logger result;
  result.state_ = std::make_shared<const State>(
      State{state_ ? state_->Pipeline : nullptr, std::string(category), ScopeProperties()});
  return result;
}

Logger Logger::WithProperties(PropertyList properties) const {
  PropertyList scope = ScopeProperties();
  for (auto& property : properties) {
    auto existing =
        std::find_if(scope.begin(), scope.end(), [&](const auto& p) { return p.Name == property.Name; });
    if (existing != scope.end()) {
      // A repeated name takes the new value but keeps its position in the list.
      existing->Value = std::move(property.Value);
    } else {
      scope.push_back(std::move(property));
    }
  }
  Logger result;
  result.state_ = std::make_shared<const State>(
      State{state_ ? state_->Pipeline : nullptr, std::string(Category()), std::move(scope)});
  // Category and pipeline are unchanged, so the cached level still applies.
  result.levelCache_.store(levelCache_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  return result;
}

std::string_view Logger::Category() const {
  return state_ ? std::string_view(state_->Category) : std::string_view();
}

const PropertyList& Logger::ScopeProperties() const {
  // Gives the returned reference something lasting to refer to when there is no state.
  static const PropertyList kNone;
  return state_ ? state_->Scope : kNone;
}

// Returns a shared owner, so the pipeline survives being replaced while an event is on its way.
std::shared_ptr<LoggerPipeline> Logger::CurrentPipeline() const {
  if (state_ && state_->Pipeline) return state_->Pipeline;
  return ProcessPipeline().load();
}

bool Logger::IsEnabled(LogLevel level) const noexcept {
  // Read before the rules: if they change in between, the result is stored under the old
  // generation and simply computed again next time.
  const std::uint64_t generation = gGeneration.load(std::memory_order_acquire);
  std::uint64_t cache = levelCache_.load(std::memory_order_relaxed);
  if ((cache >> 8) != generation) {
    const int minimum = CurrentPipeline()->MinimumLevelFor(Category());
    // Generation and level share one word, so relaxed access cannot mix halves of two updates.
    // Generation 5 with Warning (3) is 5 * 256 + 3 = 1283.
    cache = generation << 8 | static_cast<std::uint64_t>(minimum);
    levelCache_.store(cache, std::memory_order_relaxed);
  }
  return static_cast<int>(level) >= static_cast<int>(cache & 0xff);
}

// Does not test the level; callers ask IsEnabled beforehand.
void Logger::WriteEvent(LogLevel level, const std::exception* error, const MessageTemplateText& text,
                        std::vector<PropertyValue> arguments) const {
  const auto pipeline = CurrentPipeline();
  // The event only refers to this local, so sinks must be done with the event when Dispatch
  // returns.
  const MessageTemplate messageTemplate(text.Text);
  LogEvent event{std::chrono::system_clock::now(), level, messageTemplate,
                 messageTemplate.Bind(std::move(arguments)),
                 error != nullptr ? DescribeExceptionChain(*error) : std::string()};
  // Arguments bound to the template come first and win over the category, then scope properties,
  // then caller details.
  if (!Category().empty()) AddIfAbsent(event.Properties, "SourceContext", std::string(Category()));
  for (const auto& property : ScopeProperties()) AddIfAbsent(event.Properties, property.Name, property.Value);
  if (const auto& prefix = pipeline->CallerInfoNamespace())
    AddCallerInfo(*prefix, text.Location, event.Properties);
  pipeline->Dispatch(event);
}

namespace Log {

void SetLogger(std::shared_ptr<LoggerPipeline> pipeline) {
  ProcessPipeline().store(std::move(pipeline));
  gGeneration.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<LoggerPipeline> Pipeline() {
  return ProcessPipeline().load();
}

void CloseAndFlush() {
  // Loggers holding the previous pipeline directly still write to it; it is destroyed, sinks
  // included, when its last owner lets go.
  SetLogger(LoggerPipeline::Silent());
}

Logger ForContext(std::string_view category) {
  return Logger(category);
}

}  // namespace Log

std::string DescribeExceptionChain(const std::exception& error) {
  std::string text = DescribeException(error);
  try {
    // Throws the nested exception if there is one, and the handler recurses, so the chain reads
    // from the outermost error to the innermost. Without one it simply returns.
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    text.append(" ---> ").append(DescribeExceptionChain(inner));
  } catch (...) {
    text.append(" ---> unknown exception");
  }
  return text;
}

}  // namespace Platform::Logging

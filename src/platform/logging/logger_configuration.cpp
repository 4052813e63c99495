/*
 * Turns a configuration section into levels and sinks, then into a pipeline that follows later
 * changes of the levels. ReadFrom gathers both in the builder and remembers their source;
 * CreateLogger moves them into the pipeline and, if settings were read, subscribes to reloads.
 * Start-up and reload both go through ReadLevelRules, while sinks are not rebuilt on reload.
 */
#include <cstdio>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/logger.hpp"

namespace Platform::Logging {
namespace {

using Config::ConfigurationSection;

LogLevel ReadLevel(const std::string& text) {
  if (auto level = ParseLogLevel(text)) return *level;
  throw InvalidOperationException("'" + text + "' is not a log level (Verbose, Debug, Information, Warning, Error or Fatal)");
}

LevelRules ReadLevelRules(const ConfigurationSection& settings) {
  LevelRules rules;
  const auto minimum = settings.GetSection("MinimumLevel");
  // A plain level name ends the reading here, without overrides; otherwise the section is read as
  // an object, where a missing Default leaves Information.
  if (const auto level = minimum.Value(); level && !level->empty()) {
    rules.Default = ReadLevel(*level);
    return rules;
  }
  if (const auto level = minimum.Get("Default")) rules.Default = ReadLevel(*level);
  for (const auto& entry : minimum.GetSection("Override").GetChildren()) {
    if (const auto level = entry.Value())
      rules.Overrides.emplace_back(std::string(entry.Key()), ReadLevel(*level));
  }
  return rules;
}

std::unique_ptr<LogFormatter> ReadFormatter(const ConfigurationSection& args) {
  const auto formatter = args.GetSection("formatter");
  const auto type = formatter.Value() ? formatter.Value() : formatter.Get("type");
  if (type && !type->empty()) {
    // Cuts a name such as "CompactJsonFormatter, Some.Library" at the comma; without a comma, find
    // gives npos and substr keeps the whole name.
    const std::string name = type->substr(0, type->find(','));
    if (name == "Serilog.Formatting.Compact.CompactJsonFormatter" || name == "CompactJsonFormatter") {
      return std::make_unique<CompactJsonFormatter>();
    }
    throw InvalidOperationException("The logging formatter '" + *type + "' is not supported.");
  }
  const auto outputTemplate = args.Get("outputTemplate");
  return std::make_unique<OutputTemplateFormatter>(
      outputTemplate ? *outputTemplate : std::string(OutputTemplateFormatter::kDefaultTemplate));
}

std::unique_ptr<LogSink> ReadSink(const ConfigurationSection& entry) {
  const auto name = entry.Value() ? entry.Value() : entry.Get("Name");
  if (!name || !Config::KeysEqual(*name, "Console")) {
    std::fprintf(stderr, "The logging sink '%s' is not supported and was skipped.\n",
                 name ? name->c_str() : "");
    return nullptr;
  }
  const auto args = entry.GetSection("Args");
  const auto minimum = args.Get("restrictedToMinimumLevel");
  return std::make_unique<TextSink>(ReadFormatter(args), StandardOutputWriter(),
                                    minimum ? ReadLevel(*minimum) : LogLevel::Verbose);
}

}  // namespace

LoggerConfiguration& LoggerConfiguration::ReadFrom(const Config::Configuration& root,
                                                   std::string_view section) {
  const auto settings = root.GetSection(section);
  // Read into a local first, so an unknown level name throws before the builder changes. Default
  // is then overwritten, while overrides and sinks add to those already there.
  const LevelRules rules = ReadLevelRules(settings);
  rules_.Default = rules.Default;
  rules_.Overrides.insert(rules_.Overrides.end(), rules.Overrides.begin(), rules.Overrides.end());
  for (const auto& entry : settings.GetSection("WriteTo").GetChildren()) {
    if (auto sink = ReadSink(entry)) sinks_.push_back(std::move(sink));
  }
  settings_ = &root;
  settingsSection_ = std::string(section);
  return *this;
}

std::shared_ptr<LoggerPipeline> LoggerConfiguration::CreateLogger() {
  auto pipeline =
      std::make_shared<LoggerPipeline>(std::move(rules_), std::move(sinks_), std::move(callerInfoNamespace_));
  if (settings_ != nullptr) {
    // The pipeline keeps the subscription, so the callback holds a weak pointer; a shared one
    // would let it keep the pipeline alive. The plain root pointer must still be valid when the
    // callback runs.
    std::weak_ptr<LoggerPipeline> weak = pipeline;
    const Config::Configuration* root = settings_;
    pipeline->Hold(root->OnReload([weak, root, section = settingsSection_] {
      const auto target = weak.lock();
      if (!target) return;
      try {
        // An unknown level throws before SetLevelRules is reached, so the rules in force stay
        // whole.
        target->SetLevelRules(ReadLevelRules(root->GetSection(section)));
      } catch (const std::exception& error) {
        std::fprintf(stderr, "The logging levels stay as they were: %s\n", error.what());
      }
    }));
  }
  return pipeline;
}

}  // namespace Platform::Logging

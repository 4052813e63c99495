#include "platform/config/configuration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"
#include "platform/json/value.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

extern char** environ;

namespace Platform::Config {
namespace {

constexpr char kSeparator = ':';

// Cuts the first segment off `key` and leaves the remainder there: "a:b:c" returns "a" and leaves
// "b:c". Without a separator the whole key is returned and `key` becomes empty, which is how
// KeyLess notices the end.
std::string_view NextSegment(std::string_view& key) {
  const std::size_t end = key.find(kSeparator);
  const std::string_view segment = key.substr(0, end);
  key = end == std::string_view::npos ? std::string_view() : key.substr(end + 1);
  return segment;
}

std::string Combine(std::string_view path, std::string_view key) {
  // At the top level there is no parent, so no leading separator may be added.
  if (path.empty()) return std::string(key);
  return std::string(path).append(1, kSeparator).append(key);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw InvalidOperationException(
        fmt::format("The configuration file '{}' could not be read.", path.string()));
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Walks the value recursively, extending the key at each level, and stores a text for each leaf:
// {"a":[true]} under "x" becomes "x:a:0" = "True". An empty object or array adds no key at all.
void FlattenValue(const Json::Value& value, const std::string& key, KeyValues& out) {
  switch (value.GetKind()) {
    case Json::Kind::Object:
      for (const auto& member : value.AsObject()) FlattenValue(member.Value, Combine(key, member.Name), out);
      return;
    case Json::Kind::Array: {
      const auto& elements = value.AsArray();
      for (std::size_t i = 0; i < elements.size(); ++i)
        FlattenValue(elements[i], Combine(key, std::to_string(i)), out);
      return;
    }
    case Json::Kind::Boolean:
    case Json::Kind::Number:
    case Json::Kind::String:
    case Json::Kind::Null:
    case Json::Kind::Undefined:
      break;
  }
  // Null and undefined leave the text empty but are still stored, so a lookup finds an empty text
  // rather than nothing.
  std::string text;
  if (value.IsBoolean()) text = value.AsBoolean() ? "True" : "False";
  if (value.IsNumber()) text = std::string(value.AsNumber().Text());
  if (value.IsString()) text = value.AsString();
  // emplace does not overwrite, so a second arrival at the same key is detected here. The map
  // ignores letter case, so "Port" and "port" collide, as do a member named "a:b" and a member "b"
  // inside "a".
  if (!out.emplace(key, std::move(text)).second) {
    throw FormatException(fmt::format("A duplicate key '{}' was found.", key));
  }
}

}  // namespace

bool KeyLess::operator()(std::string_view left, std::string_view right) const noexcept {
  while (!left.empty() || !right.empty()) {
    if (left.empty() || right.empty()) return left.empty();
    const std::string_view l = NextSegment(left);
    const std::string_view r = NextSegment(right);
    const auto li = Text::TryParseNumber<long long>(l);
    const auto ri = Text::TryParseNumber<long long>(r);
    if (li && ri) {
      if (*li != *ri) return *li < *ri;
      continue;
    }
    if (li || ri) return li.has_value();
    if (const int order = Text::CompareIgnoreAsciiCase(l, r); order != 0) return order < 0;
  }
  return false;
}

bool KeysEqual(std::string_view left, std::string_view right) noexcept {
  return Text::CompareIgnoreAsciiCase(left, right) == 0;
}

bool CaseInsensitiveLess::operator()(std::string_view left, std::string_view right) const noexcept {
  return Text::CompareIgnoreAsciiCase(left, right) < 0;
}

std::optional<std::string> ConfigurationProvider::TryGet(std::string_view key) const {
  // The loaded pointer keeps this map alive during the search even if a reload replaces it
  // meanwhile. The text is returned as a copy because the map may be gone afterwards.
  const auto data = data_.load();
  const auto found = data->find(key);
  if (found == data->end()) return std::nullopt;
  return found->second;
}

void ConfigurationProvider::AddChildKeys(std::string_view parentPath, std::vector<std::string>& keys) const {
  const auto data = data_.load();
  const std::string prefix =
      parentPath.empty() ? std::string() : std::string(parentPath).append(1, kSeparator);
  for (const auto& [key, value] : *data) {
    if (!Text::StartsWithIgnoreAsciiCase(key, prefix)) continue;
    std::string_view rest = std::string_view(key).substr(prefix.size());
    keys.emplace_back(NextSegment(rest));
  }
}

void ConfigurationProvider::SetData(KeyValues data) {
  data_.store(std::make_shared<const KeyValues>(std::move(data)));
}

EnvironmentVariablesProvider::EnvironmentVariablesProvider(std::string prefix) : prefix_(std::move(prefix)) {}

void EnvironmentVariablesProvider::Load() {
  KeyValues data;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    if (!Text::StartsWithIgnoreAsciiCase(entry.substr(0, equals), prefix_) || equals == prefix_.size()) continue;
    std::string name(entry.substr(prefix_.size(), equals - prefix_.size()));
    for (std::size_t at = name.find("__"); at != std::string::npos; at = name.find("__", at + 1)) {
      name.replace(at, 2, 1, kSeparator);
    }
    data.insert_or_assign(std::move(name), std::string(entry.substr(equals + 1)));
  }
  SetData(std::move(data));
}

CommandLineProvider::CommandLineProvider(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

void CommandLineProvider::Load() {
  KeyValues data;
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    std::string_view argument = arguments_[i];
    if (argument.starts_with("--")) {
      argument.remove_prefix(2);
    } else if (argument.starts_with("/")) {
      argument.remove_prefix(1);
    } else {
      continue;
    }
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos) {
      // A switch with nothing before the equals sign has no key and is dropped.
      if (equals > 0)
        data.insert_or_assign(std::string(argument.substr(0, equals)),
                              std::string(argument.substr(equals + 1)));
    } else if (!argument.empty() && i + 1 < arguments_.size()) {
      // Advancing `i` consumes the next argument as the value, so the loop does not examine it as
      // a switch. A switch in last place without a value adds nothing.
      data.insert_or_assign(std::string(argument), arguments_[++i]);
    }
  }
  SetData(std::move(data));
}

MemoryProvider::MemoryProvider(std::vector<std::pair<std::string, std::string>> values)
    : values_(std::move(values)) {}

void MemoryProvider::Load() {
  KeyValues data;
  // For a repeated key the later value wins, while the spelling of the first one stays.
  for (const auto& [key, value] : values_) data.insert_or_assign(key, value);
  SetData(std::move(data));
}

JsonFileProvider::JsonFileProvider(std::filesystem::path path, bool optional, bool reloadOnChange)
    : path_(std::filesystem::absolute(path)), optional_(optional), reloadOnChange_(reloadOnChange) {}

void JsonFileProvider::Load() {
  std::error_code error;
  // The error_code overload reports a failed check as false instead of throwing. An optional file
  // that is deleted later therefore empties this source on the next reload.
  if (!std::filesystem::is_regular_file(path_, error)) {
    if (optional_) {
      SetData({});
      return;
    }
    throw InvalidOperationException(fmt::format(
        "The configuration file '{}' was not found and is not optional. The expected physical path was '{}'.",
        path_.filename().string(), path_.string()));
  }
  SetData(Flatten(ReadWholeFile(path_), path_.string()));
}

std::optional<std::filesystem::path> JsonFileProvider::WatchedFile() const {
  if (!reloadOnChange_) return std::nullopt;
  return path_;
}

KeyValues JsonFileProvider::Flatten(std::string_view text, std::string_view source) {
  // Any std::exception from parsing or flattening is thrown again as a FormatException that names
  // the source.
  try {
    Json::ParseOptions options;
    options.allowComments = true;
    options.allowTrailingCommas = true;
    const Json::Value document = Json::Parse(text, options);
    if (!document.IsObject()) {
      throw FormatException(fmt::format("Top-level JSON element must be an object. Instead, '{}' was found.",
                                        Json::KindName(document.GetKind())));
    }
    KeyValues data;
    for (const auto& member : document.AsObject()) FlattenValue(member.Value, member.Name, data);
    return data;
  } catch (const std::exception& error) {
    throw FormatException(
        fmt::format("Failed to load configuration from file '{}': {}", source, error.what()));
  }
}

ChainedProvider::ChainedProvider(const Configuration& chained) : chained_(&chained) {}

std::optional<std::string> ChainedProvider::TryGet(std::string_view key) const {
  // Asks the other configuration on each call, so its reloads show here without a Load. They do
  // not run the callbacks of the configuration that contains this source.
  return chained_->Get(key);
}

void ChainedProvider::AddChildKeys(std::string_view parentPath, std::vector<std::string>& keys) const {
  for (auto& key : chained_->ChildKeys(parentPath)) keys.push_back(std::move(key));
}

ConfigurationSection::ConfigurationSection(const Configuration& root, std::string path)
    : root_(&root), path_(std::move(path)) {}

// The view points into `path_`, so it must not be used after the section is gone. "a:b:c" gives
// "c".
std::string_view ConfigurationSection::Key() const {
  const std::size_t last = path_.rfind(kSeparator);
  return last == std::string::npos ? std::string_view(path_) : std::string_view(path_).substr(last + 1);
}

std::optional<std::string> ConfigurationSection::Value() const {
  return root_->Get(path_);
}

std::optional<std::string> ConfigurationSection::Get(std::string_view relativeKey) const {
  return root_->Get(Combine(path_, relativeKey));
}

ConfigurationSection ConfigurationSection::GetSection(std::string_view relativeKey) const {
  return ConfigurationSection(*root_, Combine(path_, relativeKey));
}

std::vector<ConfigurationSection> ConfigurationSection::GetChildren() const {
  std::vector<ConfigurationSection> children;
  for (const auto& key : root_->ChildKeys(path_)) children.emplace_back(*root_, Combine(path_, key));
  return children;
}

bool ConfigurationSection::Exists() const {
  return Value().has_value() || !root_->ChildKeys(path_).empty();
}

Configuration::Configuration(std::vector<std::shared_ptr<ConfigurationProvider>> providers)
    : providers_(std::move(providers)) {
  std::vector<std::filesystem::path> files;
  for (const auto& provider : providers_) {
    if (auto file = provider->WatchedFile()) files.push_back(std::move(*file));
  }
  // Without a followed file no watcher is created, and so no thread runs.
  if (!files.empty()) {
    watcher_ =
        std::make_unique<FileWatcher>(std::move(files), [this](const auto& file) { ReloadFile(file); });
  }
}

// `watcher_` is the last member and so is destroyed first: its thread is joined while the
// providers and callbacks it uses still exist.
Configuration::~Configuration() = default;

std::optional<std::string> Configuration::Get(std::string_view key) const {
  for (auto provider = providers_.rbegin(); provider != providers_.rend(); ++provider) {
    // An empty text counts as found, so a later source can hide an earlier value with an empty
    // one.
    if (auto value = (*provider)->TryGet(key)) return value;
  }
  return std::nullopt;
}

ConfigurationSection Configuration::GetSection(std::string_view key) const {
  return ConfigurationSection(*this, std::string(key));
}

std::vector<ConfigurationSection> Configuration::GetChildren() const {
  return GetSection("").GetChildren();
}

std::vector<std::string> Configuration::ChildKeys(std::string_view path) const {
  std::vector<std::string> keys;
  for (const auto& provider : providers_) provider->AddChildKeys(path, keys);
  // The stable sort keeps equal keys in source order, so unique retains the earliest source's
  // spelling: "Log" from the first and "log" from the second leave "Log".
  std::stable_sort(keys.begin(), keys.end(), KeyLess());
  keys.erase(std::unique(keys.begin(), keys.end(), KeysEqual), keys.end());
  return keys;
}

std::shared_ptr<void> Configuration::OnReload(std::function<void()> callback) const {
  std::lock_guard lock(callbacks_->Mutex);
  const int id = callbacks_->NextId++;
  callbacks_->Entries.emplace_back(id, std::move(callback));
  // The token holds the registry weakly, so it may outlive the configuration; dropping it then
  // does nothing.
  std::weak_ptr<Callbacks> registry = callbacks_;
  // The token carries a null pointer and exists for its deleter, which shared_ptr runs even for
  // null. Testing the token as a boolean therefore gives false although the registration is
  // active.
  return std::shared_ptr<void>(nullptr, [registry, id](void*) {
    if (const auto callbacks = registry.lock()) {
      std::lock_guard lock(callbacks->Mutex);
      std::erase_if(callbacks->Entries, [id](const auto& entry) { return entry.first == id; });
    }
  });
}

void Configuration::ReloadFile(const std::filesystem::path& file) {
  bool reloaded = false;
  for (const auto& provider : providers_) {
    if (provider->WatchedFile() != file) continue;
    try {
      provider->Load();
      reloaded = true;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "The settings were not reloaded and stay as they were: %s\n", error.what());
    }
  }
  if (!reloaded) return;
  // The callbacks are copied and run without the lock, so one of them may register another or drop
  // a token without a deadlock. One removed after the copy can still run this once.
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(callbacks_->Mutex);
    for (const auto& entry : callbacks_->Entries) callbacks.push_back(entry.second);
  }
  for (const auto& callback : callbacks) callback();
}

ConfigurationBuilder& ConfigurationBuilder::Add(std::shared_ptr<ConfigurationProvider> provider) {
  providers_.push_back(std::move(provider));
  return *this;
}

ConfigurationBuilder& ConfigurationBuilder::AddEnvironmentVariables(std::string prefix) {
  return Add(std::make_shared<EnvironmentVariablesProvider>(std::move(prefix)));
}

ConfigurationBuilder& ConfigurationBuilder::AddCommandLine(std::vector<std::string> arguments) {
  return Add(std::make_shared<CommandLineProvider>(std::move(arguments)));
}

ConfigurationBuilder& ConfigurationBuilder::AddJsonFile(std::filesystem::path path, bool optional,
                                                        bool reloadOnChange) {
  return Add(std::make_shared<JsonFileProvider>(std::move(path), optional, reloadOnChange));
}

ConfigurationBuilder& ConfigurationBuilder::AddInMemory(
    std::vector<std::pair<std::string, std::string>> values) {
  return Add(std::make_shared<MemoryProvider>(std::move(values)));
}

ConfigurationBuilder& ConfigurationBuilder::AddConfiguration(const Configuration& chained) {
  return Add(std::make_shared<ChainedProvider>(chained));
}

// Loads before constructing, so a failing source throws before a watcher is started. On success
// the list is moved out and the builder is left without sources.
std::shared_ptr<Configuration> ConfigurationBuilder::Build() {
  for (const auto& provider : providers_) provider->Load();
  return std::make_shared<Configuration>(std::move(providers_));
}

}  // namespace Platform::Config

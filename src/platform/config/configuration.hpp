#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/config/file_watcher.hpp"

namespace Platform::Config {

/// Orders configuration keys: segment by segment (":" separates them), letter case ignored, segments
/// that are both integers by their value and before any other segment.
struct KeyLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const noexcept;
};

/// Whether two keys are equal when letter case is ignored.
bool KeysEqual(std::string_view left, std::string_view right) noexcept;

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const noexcept;
};

using KeyValues = std::map<std::string, std::string, CaseInsensitiveLess>;

/// One source of hierarchical keys ("Serilog:MinimumLevel:Default") and their texts. Readers may run on
/// any thread while the source reloads: each reload swaps in a complete new set of values.
class ConfigurationProvider {
 public:
  virtual ~ConfigurationProvider() = default;
  /// Reads the source (again). Throws when the source cannot be read.
  virtual void Load() = 0;
  virtual std::optional<std::string> TryGet(std::string_view key) const;
  /// Appends the next key segments below `parentPath` ("" for the top level), as they are spelled here.
  virtual void AddChildKeys(std::string_view parentPath, std::vector<std::string>& keys) const;
  /// The file this source reads and follows when it changes; none for sources that do not reload.
  virtual std::optional<std::filesystem::path> WatchedFile() const { return std::nullopt; }

 protected:
  void SetData(KeyValues data);

 private:
  std::atomic<std::shared_ptr<const KeyValues>> data_{std::make_shared<const KeyValues>()};
};

/// The process environment; "__" in a variable's name stands for ":". With a prefix, only the variables
/// whose names begin with it (letter case ignored), without the prefix.
class EnvironmentVariablesProvider final : public ConfigurationProvider {
 public:
  explicit EnvironmentVariablesProvider(std::string prefix = {});
  void Load() override;

 private:
  std::string prefix_;
};

/// Switches of a command line: "--key=value", "/key=value", "--key value" and "/key value"; other
/// arguments are skipped.
class CommandLineProvider final : public ConfigurationProvider {
 public:
  explicit CommandLineProvider(std::vector<std::string> arguments);
  void Load() override;

 private:
  std::vector<std::string> arguments_;
};

/// Fixed keys and values.
class MemoryProvider final : public ConfigurationProvider {
 public:
  explicit MemoryProvider(std::vector<std::pair<std::string, std::string>> values);
  void Load() override;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

/// A JSON settings file: objects become key segments, array elements their index; numbers keep their
/// text, booleans read "True"/"False", null reads as empty. Comments and trailing commas are accepted.
/// A missing optional file is empty; a missing required file, text that is not JSON, a top level that is
/// not an object, or a key given twice fail with a message naming the file.
class JsonFileProvider final : public ConfigurationProvider {
 public:
  JsonFileProvider(std::filesystem::path path, bool optional, bool reloadOnChange);
  void Load() override;
  std::optional<std::filesystem::path> WatchedFile() const override;

  /// The keys and values of JSON settings text; `source` names it in error messages.
  static KeyValues Flatten(std::string_view text, std::string_view source);

 private:
  std::filesystem::path path_;
  bool optional_;
  bool reloadOnChange_;
};

class Configuration;

/// Another configuration as one source; it stays owned by its creator and must outlive this source.
class ChainedProvider final : public ConfigurationProvider {
 public:
  explicit ChainedProvider(const Configuration& chained);
  void Load() override {}
  std::optional<std::string> TryGet(std::string_view key) const override;
  void AddChildKeys(std::string_view parentPath, std::vector<std::string>& keys) const override;

 private:
  const Configuration* chained_;
};

/// The part of a configuration below one key path. Holds a pointer to its configuration, which must
/// outlive it.
class ConfigurationSection {
 public:
  ConfigurationSection(const Configuration& root, std::string path);

  /// The last segment of the path.
  std::string_view Key() const;
  const std::string& Path() const { return path_; }
  /// The text at this path itself, when there is one.
  std::optional<std::string> Value() const;
  std::optional<std::string> Get(std::string_view relativeKey) const;
  ConfigurationSection GetSection(std::string_view relativeKey) const;
  /// The sections one level below, in key order.
  std::vector<ConfigurationSection> GetChildren() const;
  /// Whether there is a text at this path or any key below it.
  bool Exists() const;

 private:
  const Configuration* root_;
  std::string path_;
};

/// Keys and texts from several sources; a later source wins for the same key; keys compare without
/// regard to case. Sources that follow a file are reloaded when it changes on disk (a short pause lets a
/// writer finish); a reload that fails keeps the previous values and reports on standard error.
class Configuration {
 public:
  explicit Configuration(std::vector<std::shared_ptr<ConfigurationProvider>> providers);
  ~Configuration();
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  std::optional<std::string> Get(std::string_view key) const;
  ConfigurationSection GetSection(std::string_view key) const;
  std::vector<ConfigurationSection> GetChildren() const;
  /// The distinct child key segments below `path`, in key order.
  std::vector<std::string> ChildKeys(std::string_view path) const;

  /// Calls `callback` (on the watcher's thread) after each reload, until the returned token is dropped.
  [[nodiscard]] std::shared_ptr<void> OnReload(std::function<void()> callback) const;
  /// Reloads the sources that follow `file` and calls the reload callbacks.
  void ReloadFile(const std::filesystem::path& file);

 private:
  struct Callbacks {
    std::mutex Mutex;
    std::vector<std::pair<int, std::function<void()>>> Entries;
    int NextId = 0;
  };

  std::vector<std::shared_ptr<ConfigurationProvider>> providers_;
  std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
  std::unique_ptr<FileWatcher> watcher_;
};

/// Collects sources in order and builds a `Configuration` (loading every source; throws when one fails).
class ConfigurationBuilder {
 public:
  ConfigurationBuilder& Add(std::shared_ptr<ConfigurationProvider> provider);
  ConfigurationBuilder& AddEnvironmentVariables(std::string prefix = {});
  ConfigurationBuilder& AddCommandLine(std::vector<std::string> arguments);
  ConfigurationBuilder& AddJsonFile(std::filesystem::path path, bool optional, bool reloadOnChange);
  ConfigurationBuilder& AddInMemory(std::vector<std::pair<std::string, std::string>> values);
  ConfigurationBuilder& AddConfiguration(const Configuration& chained);
  std::shared_ptr<Configuration> Build();

 private:
  std::vector<std::shared_ptr<ConfigurationProvider>> providers_;
};

}  // namespace Platform::Config

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Migrations {

class ConnectionManager;

enum class ScriptType { RunOnce, RunAlways };

inline constexpr int kDefaultRunGroupOrder = 100;

struct SqlScriptOptions {
  Migrations::ScriptType ScriptType = ScriptType::RunOnce;
  int RunGroupOrder = kDefaultRunGroupOrder;
};

struct SqlScript {
  std::string Name;
  std::string Contents;
  SqlScriptOptions Options;
};

/// A source of scripts for the upgrade engine.
class IScriptProvider {
 public:
  virtual ~IScriptProvider() = default;
  virtual std::vector<SqlScript> GetScripts(ConnectionManager& connectionManager) = 0;
};

/// Turns a resource's stored bytes into script text.
using Encoding = std::string (*)(std::string_view bytes);

/// UTF-8 text: a leading byte-order mark is not part of the text.
std::string Utf8(std::string_view bytes);

struct EmbeddedResource {
  std::string Name;
  std::string Bytes;
};

/// A module that carries embedded scripts: the program itself or a loaded migration library.
class Module {
 public:
  /// `keepAlive` holds whatever keeps the module loaded for as long as this object lives.
  Module(std::string name, std::filesystem::path file, std::vector<EmbeddedResource> resources,
         std::shared_ptr<const void> keepAlive = {});

  const std::string& Name() const { return name_; }
  const std::filesystem::path& File() const { return file_; }
  std::vector<std::string> GetManifestResourceNames() const;
  /// Throws Platform::KeyNotFoundException for a name the module does not carry.
  const std::string& GetManifestResource(std::string_view name) const;

 private:
  std::string name_;
  std::filesystem::path file_;
  std::vector<EmbeddedResource> resources_;
  std::shared_ptr<const void> keepAlive_;
};

using Modules = std::vector<std::shared_ptr<const Module>>;

}  // namespace Platform::Migrations

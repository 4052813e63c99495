#pragma once

#include <string>
#include <vector>

#include "infrastructure/migration/scripts_provider_base.hpp"

namespace Brastoke::Infrastructure::Migrations {

/// The modules' scripts whose names pass the filter, ordered by name and then by the sort patterns;
/// the script at position p (from 0) runs in run group p + 1.
class EmbeddedScriptsProvider : public ScriptsProviderBase {
 public:
  /// Throws Platform::ArgumentNullException naming "filter" or "encoding" when one is missing.
  EmbeddedScriptsProvider(Platform::Migrations::Modules assemblies, NamePredicate filter,
                          Platform::Migrations::Encoding encoding,
                          Platform::Migrations::SqlScriptOptions sqlScriptOptions, std::vector<std::string> scriptsSort);

  std::vector<Platform::Migrations::SqlScript> GetScripts(Platform::Migrations::ConnectionManager&) override;

 private:
  Platform::Migrations::Modules assemblies_;
  NamePredicate filter_;
  Platform::Migrations::Encoding encoding_;
  Platform::Migrations::SqlScriptOptions sqlScriptOptions_;
  std::vector<std::string> scriptsSort_;
};

/// The modules' historic scripts, each named with every "Historic." removed, ordered by that name.
class HistoricEmbeddedScriptsProvider : public Platform::Migrations::IScriptProvider {
 public:
  /// Throws Platform::ArgumentNullException naming "filter" or "encoding" when one is missing.
  HistoricEmbeddedScriptsProvider(Platform::Migrations::Modules assemblies, ScriptsProviderBase::NamePredicate filter,
                                  Platform::Migrations::Encoding encoding,
                                  Platform::Migrations::SqlScriptOptions sqlScriptOptions);

  std::vector<Platform::Migrations::SqlScript> GetScripts(Platform::Migrations::ConnectionManager&) override;

 private:
  Platform::Migrations::Modules assemblies_;
  ScriptsProviderBase::NamePredicate filter_;
  Platform::Migrations::Encoding encoding_;
  Platform::Migrations::SqlScriptOptions sqlScriptOptions_;
};

}  // namespace Brastoke::Infrastructure::Migrations

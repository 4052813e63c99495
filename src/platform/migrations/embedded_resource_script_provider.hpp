#pragma once

#include <functional>
#include <string_view>

#include "platform/migrations/sql_script.hpp"

namespace Platform::Migrations {

/// The engine's own source of embedded scripts: every resource of the modules whose name passes the
/// filter, named by its resource name and ordered by it (ordinal).
class EmbeddedResourceScriptProvider : public IScriptProvider {
 public:
  using Filter = std::function<bool(std::string_view)>;

  /// Throws Platform::ArgumentNullException naming "filter" or "encoding" when one is missing.
  EmbeddedResourceScriptProvider(Modules modules, Filter filter, Encoding encoding, SqlScriptOptions options);

  std::vector<SqlScript> GetScripts(ConnectionManager& connectionManager) override;

 private:
  Modules modules_;
  Filter filter_;
  Encoding encoding_;
  SqlScriptOptions options_;
};

}  // namespace Platform::Migrations

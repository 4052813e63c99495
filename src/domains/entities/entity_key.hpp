#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Brastoke::Domains::Entities {

/// A key of an entity definition: one key column per JSON path.
class EntityKey {
 public:
  /// "key_" + the name in lower case + "_" + the last segment of path `index` without "[*]".
  /// Throws ArgumentOutOfRangeException for an index outside PropertyPaths.
  std::string GetColumnName(std::size_t index) const;
  /// The last "." segment of path `index` with every "[*]" removed: the path's part of its column name.
  /// Throws ArgumentOutOfRangeException for an index outside PropertyPaths.
  std::string ColumnSegment(std::size_t index) const;

  /// Path `index` of PropertyPaths; throws ArgumentOutOfRangeException for an index outside them.
  const std::string& PropertyPathAt(std::size_t index) const;

  std::string Name;
  std::vector<std::string> PropertyPaths;
  bool Unique = false;
};

class EntityFilter {
 public:
  std::string Name;
  std::string PropertyPath;
};

}  // namespace Brastoke::Domains::Entities

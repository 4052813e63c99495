/*
 * Derives the column name for one path of an entity key from the key's name and the path's last
 * segment.
 */
#include "domains/entities/entity_key.hpp"

#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"

namespace Brastoke::Domains::Entities {

std::string EntityKey::GetColumnName(std::size_t index) const {
  if (index >= PropertyPaths.size()) {
    throw Platform::ArgumentOutOfRangeException(
        "Index was out of range. Must be non-negative and less than the size of the collection. (Parameter "
        "'index')");
  }
  std::string_view path = PropertyPaths[index];
  const auto dot = path.rfind('.');
  const std::string_view segment = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::string column = "key_" + Platform::Text::ToLowerInvariant(Name) + "_";
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // Adding 2 here and 1 in the loop header passes over all of "[*]"; Name "Tag" with path
    // "$.tags[*]" gives "key_tag_tags".
    if (segment.substr(i, 3) == "[*]") {
      i += 2;
    } else {
      column.push_back(segment[i]);
    }
  }
  return column;
}

}  // namespace Brastoke::Domains::Entities

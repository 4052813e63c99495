/*
 * Derives the column name of a key from its name and one of its JSON paths, with every path access
 * going through the range check in PropertyPathAt.
 */
#include "domains/entities/entity_key.hpp"

#include "domains/entities/path_segments.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"

namespace Brastoke::Domains::Entities {

const std::string& EntityKey::PropertyPathAt(std::size_t index) const {
  if (index >= PropertyPaths.size()) {
    throw Platform::ArgumentOutOfRangeException("key '" + Name + "' has no property path at index " +
                                                std::to_string(index) + " (it has " +
                                                std::to_string(PropertyPaths.size()) + ")");
  }
  return PropertyPaths[index];
}

std::string EntityKey::ColumnSegment(std::size_t index) const {
  std::string_view path = PropertyPathAt(index);
  // For "$.meta.tags[*]" the last dot leaves "tags[*]", which becomes "tags"; a path without a dot
  // is used whole.
  const auto dot = path.rfind('.');
  const std::string_view segment = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::string buffer;
  return std::string(Detail::MemberName(segment, buffer));
}

std::string EntityKey::GetColumnName(std::size_t index) const {
  // Only the key's name is lowered: name "Main" with path "$.order.LineNo" gives
  // "key_main_LineNo".
  return "key_" + Platform::Text::ToLowerInvariant(Name) + "_" + ColumnSegment(index);
}

}  // namespace Brastoke::Domains::Entities

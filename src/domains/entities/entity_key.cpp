#include "domains/entities/entity_key.hpp"

#include "domains/entities/path_segments.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"

namespace Brastoke::Domains::Entities {

std::string EntityKey::ColumnSegment(std::size_t index) const {
  if (index >= PropertyPaths.size()) {
    throw Platform::ArgumentOutOfRangeException(
        "Index was out of range. Must be non-negative and less than the size of the collection. (Parameter "
        "'index')");
  }
  std::string_view path = PropertyPaths[index];
  const auto dot = path.rfind('.');
  const std::string_view segment = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::string buffer;
  return std::string(Detail::MemberName(segment, buffer));
}

std::string EntityKey::GetColumnName(std::size_t index) const {
  return "key_" + Platform::Text::ToLowerInvariant(Name) + "_" + ColumnSegment(index);
}

}  // namespace Brastoke::Domains::Entities

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Brastoke::Domains::Entities::Detail {

inline constexpr std::string_view kEachItem = "[*]";

/// The first segment of a key path (after an optional "$.") and the rest after its ".", if any.
struct PathHead {
  std::string_view First;
  std::optional<std::string_view> Rest;

  bool StepsIntoArray() const noexcept { return First.find(kEachItem) != std::string_view::npos; }
};

inline PathHead SplitHead(std::string_view path) noexcept {
  if (path.starts_with("$.")) path.remove_prefix(2);
  const auto dot = path.find('.');
  if (dot == std::string_view::npos) return {path, std::nullopt};
  return {path.substr(0, dot), path.substr(dot + 1)};
}

/// `segment` with every "[*]" removed; `buffer` holds the text when anything was removed.
inline std::string_view MemberName(std::string_view segment, std::string& buffer) {
  auto found = segment.find(kEachItem);
  if (found == std::string_view::npos) return segment;
  buffer.clear();
  while (found != std::string_view::npos) {
    buffer.append(segment.substr(0, found));
    segment.remove_prefix(found + kEachItem.size());
    found = segment.find(kEachItem);
  }
  buffer.append(segment);
  return buffer;
}

}  // namespace Brastoke::Domains::Entities::Detail

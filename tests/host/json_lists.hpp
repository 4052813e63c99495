#pragma once

#include <string>
#include <vector>

#include "platform/json/value.hpp"

namespace Tests {

/// The member names of a JSON object, in order.
inline std::vector<std::string> Names(const Platform::Json::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : object.AsObject()) names.push_back(member.Name);
  return names;
}

/// The texts of a JSON array of strings, in order.
inline std::vector<std::string> Strings(const Platform::Json::Value& array) {
  std::vector<std::string> texts;
  for (const auto& item : array.AsArray()) texts.push_back(item.AsString());
  return texts;
}

}  // namespace Tests

#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {

/// The path without a leading "$.", split at every "." (empty segments included).
std::vector<std::string> SkipRootIndicatorAndSplitPath(std::string_view path);

/// The value at the end of `segments`, each naming a member (exactly; "[*]" has no meaning here).
/// Throws as Value::At along the way, and ArgumentOutOfRangeException for no segments.
std::vector<std::reference_wrapper<const Platform::Json::Value>> FindElementsByPath(
    const Platform::Json::Value& element, const std::vector<std::string>& segments);

/// As FindElementsByPath over a document that may be changed through the result, but a member that is
/// missing or JSON null gives an empty result. Throws InvalidOperationException when a node on the
/// way is no object, and ArgumentOutOfRangeException for no segments.
std::vector<std::reference_wrapper<Platform::Json::Value>> FindNodesByPath(
    Platform::Json::Value& node, const std::vector<std::string>& segments);

/// The values of every member named `name` (exactly) anywhere in a document, depth first in document
/// order, a match before the matches inside it. Walks only as far as the consumer reads.
class PropertiesByName {
 public:
  class Iterator;

  PropertiesByName(const Platform::Json::Value& element, std::string name)
      : root_(&element), name_(std::move(name)) {}

  Iterator begin() const;
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  const Platform::Json::Value* root_;
  std::string name_;
};

class PropertiesByName::Iterator {
 public:
  using value_type = Platform::Json::Value;
  using difference_type = std::ptrdiff_t;
  using reference = const Platform::Json::Value&;

  Iterator() = default;
  Iterator(const Platform::Json::Value& root, std::string_view name);

  reference operator*() const noexcept { return *current_; }
  const Platform::Json::Value* operator->() const noexcept { return current_; }
  Iterator& operator++();
  void operator++(int) { ++*this; }
  friend bool operator==(const Iterator& iterator, std::default_sentinel_t) noexcept {
    return iterator.current_ == nullptr;
  }

 private:
  struct Frame {
    const Platform::Json::Value* container;
    std::size_t next;
  };

  void Advance();

  std::string_view name_;
  std::vector<Frame> stack_;
  const Platform::Json::Value* current_ = nullptr;
};

inline PropertiesByName::Iterator PropertiesByName::begin() const {
  return Iterator(*root_, name_);
}

/// A lazy sequence; `element` must outlive it.
inline PropertiesByName FindPropertiesByName(const Platform::Json::Value& element, std::string name) {
  return PropertiesByName(element, std::move(name));
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "jsonschema/regex.hpp"

namespace JsonSchema::Detail {

/// A compiled "pattern" or "patternProperties" expression (ECMA-262 semantics, unanchored search).
class Pattern {
 public:
  virtual ~Pattern() = default;
  /// kLimitExceeded when the search would backtrack more than `matchLimit` allows.
  virtual RegexMatch Search(std::string_view text, std::uint32_t matchLimit) const = 0;
};

/// Compiled once per process and shared: compiling per schema would dominate compile-then-evaluate.
/// Null when the expression is not valid.
std::shared_ptr<const Pattern> CompilePattern(std::string_view source);

}  // namespace JsonSchema::Detail

#pragma once

#include <memory>
#include <string_view>

namespace JsonSchema::Detail {

/// A compiled "pattern" or "patternProperties" expression (ECMA-262 semantics, unanchored search).
class Pattern {
 public:
  virtual ~Pattern() = default;
  /// False also when the match limits are exceeded: a hostile pattern fails instead of hanging.
  virtual bool Search(std::string_view text) const = 0;
};

/// Compiled once per process and shared: compiling per schema would dominate compile-then-evaluate.
/// Null when the expression is not valid.
std::shared_ptr<const Pattern> CompilePattern(std::string_view source);

}  // namespace JsonSchema::Detail

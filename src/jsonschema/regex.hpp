#pragma once

#include <cstdint>
#include <string_view>

struct pcre2_real_code_8;

namespace JsonSchema {

enum class RegexMatch { kNoMatch, kMatch, kLimitExceeded };

/// An ECMA-262 regular expression (Unicode mode, no flags) compiled once for PCRE2, JIT-compiled where
/// available. Matching is a search, as JSON Schema patterns are not anchored, and is safe from any
/// number of threads at once. A match that exceeds the match, depth or heap limit ends with
/// kLimitExceeded instead of running on, so a hostile pattern cannot hang its caller.
class Regex {
 public:
  /// Throws Platform::FormatException naming the fault when `pattern` is not valid ECMA-262, and
  /// Platform::NotSupportedException for a valid pattern PCRE2 cannot run (a lookbehind of variable
  /// length that no fixed-length alternatives spell, a repeat count above 65535).
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&& other) noexcept;
  Regex& operator=(Regex&& other) noexcept;
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  /// The most backtracking one search may do (PCRE2's match limit): about a tenth of a second.
  static constexpr std::uint32_t kMatchLimit = 1'000'000;

  /// Whether the pattern matches somewhere in `text`, within `matchLimit` (at most kMatchLimit).
  /// Throws Platform::ArgumentException when `text` is not UTF-8.
  RegexMatch Search(std::string_view text, std::uint32_t matchLimit = kMatchLimit) const;

  /// Whether `pattern` is valid ECMA-262 (Unicode mode), whether or not PCRE2 can run it.
  static bool IsValidPattern(std::string_view pattern) noexcept;

 private:
  pcre2_real_code_8* code_;
};

}  // namespace JsonSchema

#pragma once

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace JsonSchema::Detail {

/// What one thread needs to match: PCRE2 lets compiled code be shared, but not match data or a JIT stack.
class MatchState {
 public:
  /// Allocates through `memory` (nullptr: malloc). Throws std::bad_alloc when the match data or the match
  /// context cannot be made, having freed whatever was made; without a JIT stack the limits still hold.
  explicit MatchState(pcre2_general_context* memory = nullptr);

  /// Runs `code` over `text` under `matchLimit` (at most Regex::kMatchLimit).
  int Match(const pcre2_code* code, std::string_view text, uint32_t matchLimit);

 private:
  struct Free {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
    void operator()(pcre2_jit_stack* stack) const noexcept { pcre2_jit_stack_free(stack); }
  };

  std::unique_ptr<pcre2_match_data, Free> data_;
  std::unique_ptr<pcre2_match_context, Free> context_;
  std::unique_ptr<pcre2_jit_stack, Free> jitStack_;
};

}  // namespace JsonSchema::Detail

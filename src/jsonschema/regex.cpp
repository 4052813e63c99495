/*
 * Translates ECMA-262 patterns, compiles them with PCRE2 and searches text under resource limits.
 * The Regex constructor reports a failed translation and a failed compilation as different
 * exceptions. Search only reads the compiled code and borrows its thread's MatchState, which every
 * Regex on that thread shares. PCRE2's result codes then become a RegexMatch or an exception.
 */
#include "jsonschema/regex.hpp"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "jsonschema/ecma_pattern.hpp"
#include "jsonschema/match_state.hpp"
#include "platform/errors/exceptions.hpp"

namespace JsonSchema {
namespace {

// The depth and heap limits bind only the interpreter; JIT code is held by the match limit and its
// own stack.
constexpr uint32_t kDepthLimit = 10'000;
// PCRE2 counts this limit in KiB, so 16 * 1024 is 16 MiB; the JIT stack sizes below are in bytes.
constexpr PCRE2_SIZE kHeapLimitKib = 16 * 1024;
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 1024 * 1024;

std::string ErrorMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "PCRE2 error " + std::to_string(code)
                    : std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// PCRE2_NO_UTF_CHECK here covers only the pattern; Match passes no options, so the text is still
// checked. PCRE2_MATCH_UNSET_BACKREF lets a backreference to an unset group match empty, as
// ECMAScript does.
constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_MATCH_UNSET_BACKREF;

}  // namespace

namespace Detail {

// One offset pair is enough, because callers learn only whether there was a match, not where.
MatchState::MatchState(pcre2_general_context* memory)
    : data_(pcre2_match_data_create(1, memory)),
      context_(pcre2_match_context_create(memory)),
      jitStack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, memory)) {
  if (data_ == nullptr || context_ == nullptr) throw std::bad_alloc();
  pcre2_set_match_limit(context_.get(), Regex::kMatchLimit);
  pcre2_set_depth_limit(context_.get(), kDepthLimit);
  pcre2_set_heap_limit(context_.get(), kHeapLimitKib);
  if (jitStack_ != nullptr) pcre2_jit_stack_assign(context_.get(), nullptr, jitStack_.get());
}

int MatchState::Match(const pcre2_code* code, std::string_view text, uint32_t matchLimit) {
  // The context outlives the call, so the limit is set each time or the previous search's would
  // linger. A request for 5,000,000 is cut to 1,000,000; 500 stays 500.
  pcre2_set_match_limit(context_.get(), std::min(matchLimit, Regex::kMatchLimit));
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_.get(),
                     context_.get());
}

}  // namespace Detail

Regex::Regex(std::string_view pattern) : code_(nullptr) {
  std::string error;
  const auto translated = TranslateEcmaPattern(pattern, error);
  if (!translated) throw Platform::FormatException("Invalid regular expression: " + error);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated->data()), translated->size(), kCompileOptions,
                        &errorCode, &errorOffset, nullptr);
  if (code_ == nullptr) {
    throw Platform::NotSupportedException("Regular expression not supported: " + ErrorMessage(errorCode));
  }
  // Without JIT (not built in, or no executable memory) the interpreter runs the same code, slower.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() {
  pcre2_code_free(code_);
}

Regex::Regex(Regex&& other) noexcept : code_(std::exchange(other.code_, nullptr)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    // The self-assignment test above matters: without it this would free the code that is then
    // kept.
    pcre2_code_free(code_);
    code_ = std::exchange(other.code_, nullptr);
  }
  return *this;
}

RegexMatch Regex::Search(std::string_view text, std::uint32_t matchLimit) const {
  if (code_ == nullptr) throw Platform::InvalidOperationException("Search on a moved-from Regex");
  thread_local Detail::MatchState state;
  const int result = state.Match(code_, text, matchLimit);
  // Zero is a match too: PCRE2 returns it when the groups outnumber the offset pairs, as for
  // "(a)", where "a" gives 1.
  if (result >= 0) return RegexMatch::kMatch;
  switch (result) {
    case PCRE2_ERROR_NOMATCH:
      return RegexMatch::kNoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      return RegexMatch::kLimitExceeded;
    default:
      // The codes are negative and run downwards, from ERR1 at -3 to ERR21 at -23, hence the
      // reversed comparison.
      if (result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21) {
        throw Platform::ArgumentException("Text to match is not UTF-8: " + ErrorMessage(result));
      }
      throw Platform::InvalidOperationException("Regular expression match failed: " + ErrorMessage(result));
  }
}

bool Regex::IsValidPattern(std::string_view pattern) noexcept {
  try {
    std::string error;
    return TranslateEcmaPattern(pattern, error).has_value();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace JsonSchema

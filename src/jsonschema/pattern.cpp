/*
 * Hands out shared compiled patterns from a process-wide cache keyed by source text.
 * CompilePattern first looks under the mutex. On a miss it compiles unlocked, so other threads are
 * not held up, then locks again to insert.
 */
#include "jsonschema/pattern.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

#include "jsonschema/regex.hpp"

namespace JsonSchema::Detail {
namespace {

constexpr std::size_t kMaxCachedPatterns = 4096;

class RegexPattern final : public Pattern {
 public:
  explicit RegexPattern(std::string_view source) : regex_(source) {}
  RegexMatch Search(std::string_view text, std::uint32_t matchLimit) const override {
    return regex_.Search(text, matchLimit);
  }

 private:
  Regex regex_;
};

struct PatternCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Pattern>> patterns;
};

PatternCache& Cache() {
  static PatternCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const Pattern> CompilePattern(std::string_view source) {
  auto& cache = Cache();
  std::string key(source);
  {
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.patterns.find(key); found != cache.patterns.end()) return found->second;
  }
  std::shared_ptr<const Pattern> pattern;
  try {
    pattern = std::make_shared<RegexPattern>(source);
  } catch (const std::exception&) {
    return nullptr;
  }
  std::lock_guard lock(cache.mutex);
  // A full cache is emptied whole; patterns already handed out live on through their shared_ptr.
  if (cache.patterns.size() >= kMaxCachedPatterns) cache.patterns.clear();
  // If another thread inserted the same source meanwhile, emplace keeps that entry and this call
  // returns it, dropping its own.
  return cache.patterns.emplace(std::move(key), pattern).first->second;
}

}  // namespace JsonSchema::Detail

#pragma once

#include <atomic>
#include <cstdio>
#include <exception>

namespace Bench {

/// The completion handler of a benchmark's caller coroutine: a failure is printed and marks the run
/// failed, so that the figures of a run with errors are not taken for real ones.
inline auto CallerCompletion(std::atomic<bool>& failed) {
  return [&failed](std::exception_ptr error) {
    if (!error) return;
    failed = true;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "caller failed: %s\n", e.what());
    }
  };
}

}  // namespace Bench

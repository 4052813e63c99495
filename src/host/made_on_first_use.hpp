#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace VeltraneApi {

/// One object made on first use, also when several threads ask for it at once; the others wait only while
/// `make` runs, so `make` does no I/O. A failed `make` leaves it unmade, and the next call tries again.
template <typename T>
class MadeOnFirstUse {
 public:
  template <typename Make>
  T& Get(Make&& make) {
    if (T* made = made_.load(std::memory_order_acquire)) return *made;
    std::lock_guard lock(mutex_);
    if (!object_) {
      object_ = make();
      made_.store(object_.get(), std::memory_order_release);
    }
    return *object_;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> object_;
  std::atomic<T*> made_ = nullptr;
};

}  // namespace VeltraneApi

#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/uuid/uuid.hpp"

namespace Brastoke::Application::Cache {

/// The key/value store of a cache: object entries by id, each with an absolute expiry, and secondary
/// entries by text (a slug, a definition id) leading to an id, without expiry. An expired entry is
/// never returned.
///
/// Lookups take no lock and allocate nothing: the entries live in an immutable snapshot that a writer
/// replaces as a whole (copy on write), and each thread keeps the snapshot it last saw together with
/// the generation it belongs to, so a lookup reads one atomic counter and, only when a writer has
/// published since, copies the new snapshot's pointer under the writers' mutex. Writers are rare (one
/// per cache miss) and serialised. A thread keeps an old snapshot alive until its next lookup in the
/// same store.
template <typename T>
class CacheStore {
 public:
  using Clock = std::chrono::steady_clock;
  using Object = std::shared_ptr<const T>;

  CacheStore() : id_(NextStoreId()), snapshot_(std::make_shared<const Snapshot>()) {}
  CacheStore(const CacheStore&) = delete;
  CacheStore& operator=(const CacheStore&) = delete;

  /// The object entry of `id` unless it has expired; null otherwise.
  Object FindById(const Platform::Uuid& id, Clock::time_point now = Clock::now()) const {
    return Current().FindObject(id, now);
  }

  /// The object entry that the secondary entry `key` leads to; null when either is missing or the
  /// object entry has expired.
  Object FindByKey(std::string_view key, Clock::time_point now = Clock::now()) const {
    const auto& snapshot = Current();
    const auto found = snapshot.Secondary.find(key);
    return found == snapshot.Secondary.end() ? nullptr : snapshot.FindObject(found->second, now);
  }

  /// Stores each object under its id (replacing an entry of that id) until `expiresAt`, then its
  /// secondary entry `keyOf(object)`. Expired object entries are dropped on the way.
  void Set(const std::vector<Object>& objects, const std::function<std::string(const T&)>& keyOf,
           Clock::time_point expiresAt) {
    std::unique_lock writer(mutex_);
    const auto now = Clock::now();
    auto next = std::make_shared<Snapshot>();
    next->Secondary = snapshot_->Secondary;
    for (const auto& [id, entry] : snapshot_->Objects) {
      if (entry.ExpiresAt > now) next->Objects.emplace(id, entry);
    }
    for (const auto& object : objects) {
      next->Objects.insert_or_assign(object->Id, ObjectEntry{object, expiresAt});
      next->Secondary.insert_or_assign(keyOf(*object), object->Id);
    }
    // The snapshot first, then its generation: a reader that sees the new generation loads a snapshot
    // at least as new.
    std::shared_ptr<const Snapshot> previous = std::exchange(snapshot_, std::move(next));
    generation_.fetch_add(1, std::memory_order_release);
    writer.unlock();
  }

 private:
  struct ObjectEntry {
    Object Value;
    Clock::time_point ExpiresAt;
  };

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  struct Snapshot {
    Object FindObject(const Platform::Uuid& id, Clock::time_point now) const {
      const auto found = Objects.find(id);
      if (found == Objects.end() || found->second.ExpiresAt <= now) return nullptr;
      return found->second.Value;
    }

    std::unordered_map<Platform::Uuid, ObjectEntry> Objects;
    std::unordered_map<std::string, Platform::Uuid, TextHash, std::equal_to<>> Secondary;
  };

  /// What one thread last saw of one store.
  struct View {
    std::uint64_t StoreId = 0;
    std::uint64_t Generation = 0;
    std::shared_ptr<const Snapshot> Seen;
  };

  static std::uint64_t NextStoreId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }

  const Snapshot& Current() const {
    const auto generation = generation_.load(std::memory_order_acquire);
    View* view = nullptr;
    for (auto& candidate : views_) {
      if (candidate.StoreId == id_) view = &candidate;
    }
    if (view == nullptr) {
      // Stores of ids never reused: a slot of a store that is gone is simply taken over.
      view = &views_[nextView_++ % views_.size()];
      view->StoreId = id_;
      view->Generation = generation - 1;
    }
    if (view->Generation != generation) {
      std::lock_guard reader(mutex_);
      view->Seen = snapshot_;
      view->Generation = generation;
    }
    return *view->Seen;
  }

  static inline thread_local std::array<View, 4> views_{};
  static inline thread_local std::size_t nextView_ = 0;

  const std::uint64_t id_;
  std::atomic<std::uint64_t> generation_{0};
  /// Guards `snapshot_` (the pointer; the snapshot itself never changes).
  mutable std::mutex mutex_;
  std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace Brastoke::Application::Cache

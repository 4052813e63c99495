#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "shared/domains/entities/i_entity.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

/// A collection reader's result. Every collection is a vector of shared pointers, all of one size, so it
/// is held in place rather than in a box of its own on the heap (as std::any would hold it).
class Collected {
 public:
  Collected() = default;
  template <typename T>
  explicit Collected(std::vector<std::shared_ptr<T>>&& items)
      : type_(&typeid(std::vector<std::shared_ptr<T>>)), relocate_(&Relocate<T>) {
    ::new (static_cast<void*>(storage_)) std::vector<std::shared_ptr<T>>(std::move(items));
  }
  Collected(Collected&& other) noexcept { TakeFrom(other); }
  Collected& operator=(Collected&& other) noexcept {
    if (this != &other) {
      Reset();
      TakeFrom(other);
    }
    return *this;
  }
  ~Collected() { Reset(); }

  /// The collection, when it is one of T (null otherwise, and once reset).
  template <typename T>
  std::vector<std::shared_ptr<T>>* Get() {
    if (type_ == nullptr || *type_ != typeid(std::vector<std::shared_ptr<T>>)) return nullptr;
    return std::launder(reinterpret_cast<std::vector<std::shared_ptr<T>>*>(storage_));
  }
  void Reset() {
    if (relocate_ != nullptr) relocate_(storage_, nullptr);
    type_ = nullptr;
    relocate_ = nullptr;
  }

 private:
  using AnyCollection = std::vector<std::shared_ptr<Domains::Entities::IEntity>>;

  // Moves the collection at `from` to `to` (none: only destroys it).
  template <typename T>
  static void Relocate(std::byte* from, std::byte* to) {
    using Items = std::vector<std::shared_ptr<T>>;
    static_assert(sizeof(Items) == sizeof(AnyCollection) && alignof(Items) == alignof(AnyCollection));
    auto* items = std::launder(reinterpret_cast<Items*>(from));
    if (to != nullptr) ::new (static_cast<void*>(to)) Items(std::move(*items));
    items->~Items();
  }
  void TakeFrom(Collected& other) noexcept {
    type_ = std::exchange(other.type_, nullptr);
    relocate_ = std::exchange(other.relocate_, nullptr);
    if (relocate_ != nullptr) relocate_(other.storage_, storage_);
  }

  const std::type_info* type_ = nullptr;
  void (*relocate_)(std::byte*, std::byte*) = nullptr;
  alignas(AnyCollection) std::byte storage_[sizeof(AnyCollection)];
};

}  // namespace Brastoke::Shared::Infrastructure::Database

#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application/cache/cache_store.hpp"
#include "platform/async/async_lock.hpp"
#include "platform/errors/exceptions.hpp"
#include "shared/domains/entities/get.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"

namespace Brastoke::Application::Cache {

/// What the two caches share: a store fed by a loader on a miss, the loads of one cache serialised by
/// one asynchronous lock. A hit takes no lock; concurrent misses of one key cause one load, since a
/// lookup looks again once it holds the lock.
template <typename T>
class ReadThroughCache {
 public:
  using Object = std::shared_ptr<const T>;
  /// Yields every stored object matching the filter (none: an empty list); failures reach the caller.
  using Loader = std::function<boost::asio::awaitable<std::vector<Object>>(Shared::Domains::Entities::Filter)>;

 protected:
  ReadThroughCache(Loader loadFromSource, std::chrono::steady_clock::duration expiration,
                   std::function<std::string(const T&)> secondaryKeyOf)
      : loadFromSource_(std::move(loadFromSource)),
        expiration_(expiration),
        secondaryKeyOf_(std::move(secondaryKeyOf)) {
    if (!loadFromSource_) throw Platform::ArgumentNullException("Value cannot be null. (Parameter 'loadFromSource')");
  }

  /// The object of `key`: `find` looks it up in the store; on a miss the loader is called with the
  /// filter `field` EQ `value` under the lock. Throws BusinessException (code 1000, `notFound`) when
  /// the loader finds nothing.
  template <typename Find>
  boost::asio::awaitable<Object> GetAsync(Find find, std::string_view field, Shared::Domains::Entities::FilterValue value,
                                          std::string_view notFound) {
    if (auto hit = find(store_)) co_return hit;
    auto guard = co_await lock_.LockAsync();
    if (auto hit = find(store_)) co_return hit;
    Shared::Domains::Entities::Filter filter;
    filter.Field = std::string(field);
    filter.Operator = Shared::Domains::Entities::ComparationOperator::EQ;
    filter.Value = std::move(value);
    auto loaded = co_await loadFromSource_(std::move(filter));
    if (loaded.empty()) {
      Shared::Infrastructure::Exceptions::ThrowInvalidRequest(
          {Shared::Infrastructure::Exceptions::ErrorDetail(std::string(notFound))});
    }
    SetCache(loaded);
    co_return loaded.front();
  }

  /// Stores the loaded objects: each under its id until `expiration` from now, then its secondary entry.
  void SetCache(const std::vector<Object>& loaded) {
    store_.Set(loaded, secondaryKeyOf_, CacheStore<T>::Clock::now() + expiration_);
  }

  /// One object per key, in the order of the keys; a failure for one key ends the call (objects loaded
  /// for earlier keys stay cached).
  template <typename Key, typename GetOne>
  static boost::asio::awaitable<std::vector<Object>> EachAsync(const std::vector<Key>& keys, GetOne getOne) {
    std::vector<Object> objects;
    objects.reserve(keys.size());
    for (const auto& key : keys) objects.push_back(co_await getOne(key));
    co_return objects;
  }

  CacheStore<T> store_;

 private:
  Loader loadFromSource_;
  std::chrono::steady_clock::duration expiration_;
  std::function<std::string(const T&)> secondaryKeyOf_;
  Platform::Async::AsyncLock lock_;
};

}  // namespace Brastoke::Application::Cache

/*
 * Resolves slugs one after another through the inherited read-through path, each from the store or
 * by a load filtered on that slug.
 */
#include "application/cache/entity_definition_cache.hpp"

namespace Brastoke::Application::Cache {

EntityDefinitionCache::EntityDefinitionCache(Loader loadFromSource, std::chrono::steady_clock::duration expiration)
    : ReadThroughCache(std::move(loadFromSource), expiration,
                       [](const Domains::Entities::EntityDefinition& definition) { return definition.Slug; }) {}

boost::asio::awaitable<std::vector<EntityDefinitionCache::Object>> EntityDefinitionCache::GetBySlugsAsync(
    std::vector<std::string> slugs) {
  co_return co_await EachAsync(slugs, [this](const std::string& slug) {
    // The reference stays valid across suspension because `slugs` is a by-value parameter, held in
    // this coroutine's frame until EachAsync ends.
    return GetAsync([&slug](const auto& store) { return store.FindByKey(slug); }, "slug", slug, kNotFound);
  });
}

}  // namespace Brastoke::Application::Cache

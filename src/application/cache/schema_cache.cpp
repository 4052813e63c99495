/*
 * Offers two ways into one store of schemas, by id and by definition id; a schema loaded through
 * either can then be found through both until it expires.
 */
#include "application/cache/schema_cache.hpp"

#include "platform/uri/uri.hpp"

namespace Brastoke::Application::Cache {
namespace {

// Stored definition ids are canonical; a text that is no absolute URI is looked up as given and so
// matches nothing.
std::string CanonicalOrAsGiven(const std::string& definitionId) {
  auto uri = Platform::Uri::TryParseAbsolute(definitionId);
  return uri ? uri->ToString() : definitionId;
}

}  // namespace

SchemaCache::SchemaCache(Loader loadFromSource, std::chrono::steady_clock::duration expiration)
    : ReadThroughCache(std::move(loadFromSource), expiration,
                       [](const Domains::Entities::Schema& schema) { return schema.DefinitionId; }) {}

boost::asio::awaitable<std::vector<SchemaCache::Object>> SchemaCache::GetByIdsAsync(std::vector<Platform::Uuid> ids) {
  co_return co_await EachAsync(ids, [this](const Platform::Uuid& id) {
    // `id` refers to an element of `ids`, which this coroutine's frame keeps alive while the load
    // is suspended.
    return GetAsync([&id](const auto& store) { return store.FindById(id); }, "id", id, kNotFound);
  });
}

boost::asio::awaitable<std::vector<SchemaCache::Object>> SchemaCache::GetByDefinitionIdsAsync(
    std::vector<std::string> definitionIds) {
  // This lambda is itself a coroutine so that `key` lives in its frame until GetAsync finishes;
  // returning the awaitable directly would leave `&key` dangling.
  co_return co_await EachAsync(definitionIds, [this](const std::string& definitionId) -> boost::asio::awaitable<Object> {
    const auto key = CanonicalOrAsGiven(definitionId);
    co_return co_await GetAsync([&key](const auto& store) { return store.FindByKey(key); }, "definitionId", key,
                                kNotFound);
  });
}

}  // namespace Brastoke::Application::Cache

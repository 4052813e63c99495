/*
 * Answers the paged listing of definitions: the query is turned into a service request, the
 * service is awaited, and the shared page mapping combines its result with the query and the
 * default limit.
 */
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_handler.hpp"

#include "application/mapping/page_response.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"

namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions {

namespace {
constexpr std::int32_t kDefaultLimit = 10;
}  // namespace

boost::asio::awaitable<GetEntityDefinitionsResponse> GetEntityDefinitionsHandler::HandleAsync(
    GetEntityDefinitionsQuery query) {
  logger_.Information("Get Entity Definitions");
  // The query is passed as an lvalue and stays a local of the coroutine, because the page response
  // needs it again after the await.
  auto request = Shared::Infrastructure::Extensions::ToGetMapper(query);
  const auto definitions = co_await service_.GetAsync(std::move(request));
  co_return Mapping::ToPageResponse<GetEntityDefinitionsResponse>(definitions, query, kDefaultLimit);
}

}  // namespace Brastoke::Application::EntityDefinition::Queries::GetEntityDefinitions

#pragma once

#include <boost/asio/awaitable.hpp>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/app_services.hpp"
#include "host/extensions/api_extensions.hpp"
#include "host/json/http_json.hpp"
#include "platform/binding/request_binder.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"
#include "platform/http/router.hpp"

namespace Brastoke::Api::Apis {

/// What every endpoint of the API needs: the process-wide objects, from which each request opens its scope,
/// and the reporter of binding failures.
struct ApiContext {
  VeltraneApi::AppServices& Services;
  const Platform::Binding::LogOrThrowExceptionHelper& Reporter;
};

/// The logger carrying the request's logging scope, or the process logger when no middleware set one.
Platform::Logging::Logger RequestLogger(Platform::Http::Request& request);

/// A query of the one condition `field` eq `value`.
Shared::Models::Query FieldEquals(std::string field, Platform::Uuid value);

/// What an endpoint with a JSON body binds and answers: the body's type word and parameter name, and the
/// status of success.
struct BodyRoute {
  std::string_view TypeWord;
  std::string_view ParameterName;
  unsigned Status = 200;
};

/// The bodies of the routes under "api/v1/{slug}": their `Slug` is the route value, never a body member.
template <typename Body>
concept TakesSlug = requires(Body body) {
  body.Slug = std::string();
};

/// The endpoint of a JSON body run by the handler that `handlerOf` takes from the request's scope, validated
/// first by the validator of `validatorOf` unless that is null. A body that takes a slug gets the route value
/// "slug", bound first. Binding failures end the request with their bare status once the scope has supplied
/// what the endpoint takes from it. A null `handlerOf` is a route that no handler serves: once its body binds,
/// the request fails as the server's 500.
template <typename Body, auto handlerOf, auto validatorOf = nullptr>
boost::asio::awaitable<Platform::Http::Response> BodyEndpointAsync(const ApiContext& api, BodyRoute route,
                                                                   Platform::Http::Request& request) {
  Platform::Binding::RequestBinder binder(request, api.Reporter);
  std::string_view slug;
  if constexpr (TakesSlug<Body>) slug = binder.RouteValue("slug");
  auto body =
      co_await binder.BodyAsync<Body>(route.TypeWord, route.ParameterName, &VeltraneApi::HttpJson::Bind<Body>);
  if (!body) co_return binder.Failure();
  VeltraneApi::RequestScope scope(api.Services, RequestLogger(request));
  if constexpr (std::is_null_pointer_v<decltype(handlerOf)>) {
    throw Platform::InvalidOperationException("No handler of '" + std::string(route.TypeWord) + "' exists.");
  } else {
    const auto validator = [&] {
      if constexpr (std::is_null_pointer_v<decltype(validatorOf)>) {
        return nullptr;
      } else {
        return &(scope.*validatorOf)();
      }
    }();
    auto& handler = (scope.*handlerOf)();
    if (binder.Failed()) co_return binder.Failure();
    if constexpr (TakesSlug<Body>) body->Slug = std::string(slug);
    auto call = [&] { return handler.HandleAsync(std::move(*body)); };
    if constexpr (std::is_null_pointer_v<decltype(validatorOf)>) {
      co_return co_await Extensions::ApiExtensions::GetResultAsync(scope.Logger(), call, route.Status);
    } else {
      co_return co_await Extensions::ApiExtensions::GetResultAsync(scope.Logger(), *body, *validator, call,
                                                                   route.Status);
    }
  }
}

/// Maps the POST route `tail` of `group` to `BodyEndpointAsync`; a request whose Content-Type is not JSON is
/// answered 415 by routing.
template <typename Body, auto handlerOf, auto validatorOf = nullptr>
void MapBodyRoute(Platform::Http::RouteGroup& group, std::string_view tail, const ApiContext& api,
                  BodyRoute route) {
  group
      .MapPost(tail,
               [&api, route](Platform::Http::Request& request) {
                 return BodyEndpointAsync<Body, handlerOf, validatorOf>(api, route, request);
               })
      .AcceptsJson();
}

/// The name of the authorization policy that the route groups require when authentication is enabled.
inline constexpr std::string_view kAnyAuth = "AnyAuth";

/// The group `prefix`, requiring `kAnyAuth` on all its routes when `requireAuthorization` is set.
Platform::Http::RouteGroup MapApiGroup(Platform::Http::Router& router, std::string_view prefix,
                                       bool requireAuthorization);

}  // namespace Brastoke::Api::Apis

/*
 * Composes middleware into a single request handler. Routing is itself a stage: it stores the
 * matched endpoint in the request, later stages run, and the innermost handler calls that
 * endpoint. Requests without a match are answered by the routing stage and go no further.
 */
#include "platform/http/pipeline.hpp"

#include <string>

namespace Platform::Http {

// Lets plain lambdas return an awaitable. The response is taken by value, so the coroutine owns it
// when it runs later.
boost::asio::awaitable<Response> ReadyAsync(Response response) { co_return response; }

PipelineBuilder& PipelineBuilder::Use(Middleware middleware) {
  stages_.push_back(std::move(middleware));
  return *this;
}

PipelineBuilder& PipelineBuilder::MapWhen(std::function<bool(const Request&)> predicate,
                                          const std::function<void(PipelineBuilder&)>& configure) {
  PipelineBuilder branch;
  configure(branch);
  // The branch is built once, here, and has its own innermost handler, so a request that enters it
  // never returns to `next`.
  return Use([predicate = std::move(predicate), branch = branch.Build()](Request& request, const Handler& next) {
    return predicate(request) ? branch(request) : next(request);
  });
}

namespace {

Response MethodNotAllowed(const std::vector<beast_http::verb>& allowed) {
  Response response(beast_http::status::method_not_allowed);
  std::string allow;
  for (const auto verb : allowed) {
    if (!allow.empty()) allow.append(", ");
    allow.append(beast_http::to_string(verb));
  }
  response.Headers().set(beast_http::field::allow, allow);
  return response;
}

}  // namespace

PipelineBuilder& PipelineBuilder::UseRouting(const Router& router) {
  // The router is held by reference and must outlive the built handlers.
  return Use([&router](Request& request, const Handler& next) {
    auto match = router.Match(request.Verb(), request.Path(), request.Header("Content-Type"));
    switch (match.kind) {
      case RouteMatchKind::Matched:
        request.SelectEndpoint(match.endpoint, std::move(match.routeValues));
        return next(request);
      case RouteMatchKind::MethodNotAllowed:
        return ReadyAsync(MethodNotAllowed(match.allowedVerbs));
      case RouteMatchKind::UnsupportedMediaType:
        return ReadyAsync(Response(beast_http::status::unsupported_media_type));
      case RouteMatchKind::NotFound:
        break;
    }
    return ReadyAsync(Response(beast_http::status::not_found));
  });
}

Handler PipelineBuilder::Build() const {
  Handler handler = [](Request& request) {
    const auto* endpoint = request.SelectedEndpoint();
    return endpoint != nullptr ? endpoint->Handle()(request) : ReadyAsync(Response(beast_http::status::not_found));
  };
  // Wraps from the last stage to the first, so stages A and B run as A, B, endpoint. Stages are
  // copied, but `next` is passed by reference, so the handler must live until its requests finish.
  for (auto stage = stages_.rbegin(); stage != stages_.rend(); ++stage) {
    handler = [middleware = *stage, next = std::move(handler)](Request& request) { return middleware(request, next); };
  }
  return handler;
}

}  // namespace Platform::Http

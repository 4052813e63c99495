#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/http/handler.hpp"
#include "platform/http/router.hpp"

namespace Platform::Http {

/// Builds the request pipeline: stages run in the order they are added, the first outermost; the
/// endpoint routing selected runs at the end.
///
/// The service's shape: the four request middlewares (`Use`), the "/health" branch (`MapWhen`), routing
/// (`UseRouting`), authentication and authorization when enabled (`Use`), then the endpoints.
class PipelineBuilder {
 public:
  PipelineBuilder& Use(Middleware middleware);

  /// Adds one `T` made now for the life of the pipeline; its `InvokeAsync(Request&, const Handler& next)`
  /// runs for every request.
  template <class T, class... Args>
  PipelineBuilder& UseMiddleware(Args&&... args) {
    auto middleware = std::make_shared<const T>(std::forward<Args>(args)...);
    return Use([middleware](Request& request, const Handler& next) { return middleware->InvokeAsync(request, next); });
  }

  /// A branch: a request for which `predicate` holds runs the pipeline `configure` builds instead of the
  /// rest of this one, and never comes back.
  PipelineBuilder& MapWhen(std::function<bool(const Request&)> predicate,
                           const std::function<void(PipelineBuilder&)>& configure);

  /// Selects the endpoint of `router` for each request, or answers 404, 405 (with "Allow") or 415 with an
  /// empty body. The router must outlive the pipeline.
  PipelineBuilder& UseRouting(const Router& router);

  /// The stages followed by the selected endpoint (404 when no stage selected one).
  Handler Build() const;

 private:
  std::vector<Middleware> stages_;
};

/// A finished response as an awaitable, for stages that answer without suspending.
boost::asio::awaitable<Response> ReadyAsync(Response response);

}  // namespace Platform::Http

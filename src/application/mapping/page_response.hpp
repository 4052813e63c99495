#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/uuid/uuid.hpp"
#include "shared/infrastructure/extensions/meta_extensions.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Application::Mapping {

/// The get response over one page of `items` (shared pointers to objects with an `Id`, in the order the
/// service gave them): the request's query, and a meta whose cursor runs from the first item to the
/// last, with `limit` when the request has no paging.
template <typename Response, typename Items>
Response ToPageResponse(const Items& items, Shared::Models::GetRequestBase<Platform::Uuid>& request,
                        std::int32_t limit) {
  std::optional<Platform::Uuid> first;
  std::optional<Platform::Uuid> last;
  if (!items.empty()) {
    first = items.front()->Id;
    last = items.back()->Id;
  }
  auto meta = Shared::Infrastructure::Extensions::ToMetaResponse(request.Meta, first, last, limit);
  return Response::ToEntityDestination(items, std::move(request.Query), std::move(meta));
}

}  // namespace Brastoke::Application::Mapping

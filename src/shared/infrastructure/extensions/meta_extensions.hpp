#pragma once

#include <cstdint>
#include <optional>

#include "shared/models/meta.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {

/// The meta of a get response: the request's paging (or `limit` and next when it has none) with a
/// cursor whose Next is `last` and Previous is `first` when the page has both, and a copy of a
/// non-empty sort list.
template <typename T>
Models::MetaResponse<T> ToMetaResponse(const std::optional<Models::MetaRequest<T>>& meta,
                                       const std::optional<T>& first, const std::optional<T>& last,
                                       std::int32_t limit) {
  Models::Cursor<T> cursor;
  if (first && last) {
    cursor.Next = last;
    cursor.Previous = first;
  }
  Models::PaginationResponse<T> pagination;
  if (meta && meta->Pagination) {
    pagination.Limit = meta->Pagination->Limit;
    pagination.Direction = meta->Pagination->Direction;
    cursor.Current = meta->Pagination->Cursor;
  } else {
    pagination.Limit = limit;
    pagination.Direction = Models::PaginationDirection::next;
  }
  pagination.Cursor = std::move(cursor);

  Models::MetaResponse<T> response;
  response.Pagination = std::move(pagination);
  if (meta && meta->OrderBies && !meta->OrderBies->empty()) response.OrderBies = meta->OrderBies;
  return response;
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

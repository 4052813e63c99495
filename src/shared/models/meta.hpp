#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/enum_names.hpp"

namespace Brastoke::Shared::Models {

#define BRASTOKE_MODEL_ORDER_MEMBERS(X) \
  X(asc, 0) \
  X(desc, 1)
PLATFORM_NAMED_ENUM(OrderByDirection, std::int32_t, BRASTOKE_MODEL_ORDER_MEMBERS)
#undef BRASTOKE_MODEL_ORDER_MEMBERS

#define BRASTOKE_MODEL_PAGINATION_MEMBERS(X) \
  X(next, 0) \
  X(prev, 1)
PLATFORM_NAMED_ENUM(PaginationDirection, std::int32_t, BRASTOKE_MODEL_PAGINATION_MEMBERS)
#undef BRASTOKE_MODEL_PAGINATION_MEMBERS

struct OrderBy {
  std::optional<std::string> Field;
  OrderByDirection Direction = OrderByDirection::asc;

  bool operator==(const OrderBy&) const = default;
};

struct MetaBase {
  // An absent list and an empty one compare unequal.
  std::optional<std::vector<OrderBy>> OrderBies;

  bool operator==(const MetaBase&) const = default;
};

struct PaginationBase {
  std::int32_t Limit = 10;
  /// Absent only when a request sent it as null.
  std::optional<PaginationDirection> Direction = PaginationDirection::next;

  bool operator==(const PaginationBase&) const = default;
};

template <typename T>
struct PaginationRequest : PaginationBase {
  // ToMetaResponse hands this position back as Current in the response.
  std::optional<T> Cursor;

  bool operator==(const PaginationRequest&) const = default;
};

template <typename T>
struct Cursor {
  std::optional<T> Current;
  std::optional<T> Next;
  std::optional<T> Previous;

  bool operator==(const Cursor&) const = default;
};

template <typename T>
struct PaginationResponse : PaginationBase {
  // Qualified because the member named Cursor would otherwise change what that name means inside
  // the struct.
  std::optional<Models::Cursor<T>> Cursor;

  bool operator==(const PaginationResponse&) const = default;
};

template <typename T>
struct MetaRequest : MetaBase {
  std::optional<PaginationRequest<T>> Pagination;

  bool operator==(const MetaRequest&) const = default;
};

template <typename T>
struct MetaResponse : MetaBase {
  std::optional<PaginationResponse<T>> Pagination;

  bool operator==(const MetaResponse&) const = default;
};

}  // namespace Brastoke::Shared::Models

/*
 * Holds the sorting and cursor paging part of requests and responses as plain values that compare
 * member by member. Requests and responses share the sort list, the limit and the direction
 * through two bases and differ in the cursor: a request carries one position of type T, a response
 * a set of up to three.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/enum_names.hpp"

namespace Brastoke::Shared::Models {

enum class OrderByDirection : std::int32_t { asc = 0, desc = 1 };

inline constexpr std::array<Platform::Text::EnumMember<OrderByDirection>, 2> kOrderByDirectionMembers{{
    {"asc", OrderByDirection::asc},
    {"desc", OrderByDirection::desc},
}};
// The argument's value is ignored: its type alone picks the overload, which argument-dependent
// lookup can find from generic code. The span refers to a table with static storage, so it stays
// valid.
constexpr std::span<const Platform::Text::EnumMember<OrderByDirection>> EnumMembersOf(OrderByDirection) {
  return kOrderByDirectionMembers;
}

enum class PaginationDirection : std::int32_t { next = 0, prev = 1 };

inline constexpr std::array<Platform::Text::EnumMember<PaginationDirection>, 2> kPaginationDirectionMembers{{
    {"next", PaginationDirection::next},
    {"prev", PaginationDirection::prev},
}};
constexpr std::span<const Platform::Text::EnumMember<PaginationDirection>> EnumMembersOf(
    PaginationDirection) {
  return kPaginationDirectionMembers;
}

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

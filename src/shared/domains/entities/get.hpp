/*
 * Models a read request as data: a tree of conditions, plus optional paging and sort orders. A
 * request first names fields as plain text; binding later fills in the FieldType beside each name,
 * so code that needs the SQL column depends on that step having run. The enums each come with a
 * table of names and an EnumMembersOf overload that exposes it.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/enum_names.hpp"
#include "shared/domains/entities/filter_value.hpp"
#include "shared/domains/entities/property_type.hpp"

namespace Brastoke::Shared::Domains::Entities {

// The numbers are explicit, so reordering the lines changes no value.
enum class ComparationOperator : std::int32_t {
  LT = 0,
  LE = 1,
  EQ = 2,
  NE = 3,
  GE = 4,
  GT = 5,
  NOT = 6,
  CONTAINS = 7,
  ICONTAINS = 8,
  STARTSWITH = 9,
  ISTARTWITH = 10,
  ENDSWITH = 11,
  IENDSWITH = 12,
};

// Each new enumerator needs a row here and a larger array size, now 13; extra rows alone do not
// compile.
inline constexpr std::array<Platform::Text::EnumMember<ComparationOperator>, 13> kComparationOperatorMembers{{
    {"LT", ComparationOperator::LT},
    {"LE", ComparationOperator::LE},
    {"EQ", ComparationOperator::EQ},
    {"NE", ComparationOperator::NE},
    {"GE", ComparationOperator::GE},
    {"GT", ComparationOperator::GT},
    {"NOT", ComparationOperator::NOT},
    {"CONTAINS", ComparationOperator::CONTAINS},
    {"ICONTAINS", ComparationOperator::ICONTAINS},
    {"STARTSWITH", ComparationOperator::STARTSWITH},
    {"ISTARTWITH", ComparationOperator::ISTARTWITH},
    {"ENDSWITH", ComparationOperator::ENDSWITH},
    {"IENDSWITH", ComparationOperator::IENDSWITH},
}};
// The argument's value is ignored; its type alone selects the overload. The span views a static
// array, so it stays valid for the whole program.
constexpr std::span<const Platform::Text::EnumMember<ComparationOperator>> EnumMembersOf(
    ComparationOperator) {
  return kComparationOperatorMembers;
}

enum class OrderByDirection : std::int32_t { ASC = 0, DESC = 1 };

inline constexpr std::array<Platform::Text::EnumMember<OrderByDirection>, 2> kOrderByDirectionMembers{{
    {"ASC", OrderByDirection::ASC},
    {"DESC", OrderByDirection::DESC},
}};
constexpr std::span<const Platform::Text::EnumMember<OrderByDirection>> EnumMembersOf(OrderByDirection) {
  return kOrderByDirectionMembers;
}

enum class PaginationDirection : std::int32_t { NEXT = 0, PREV = 1 };

inline constexpr std::array<Platform::Text::EnumMember<PaginationDirection>, 2> kPaginationDirectionMembers{{
    {"NEXT", PaginationDirection::NEXT},
    {"PREV", PaginationDirection::PREV},
}};
constexpr std::span<const Platform::Text::EnumMember<PaginationDirection>> EnumMembersOf(
    PaginationDirection) {
  return kPaginationDirectionMembers;
}

/// A field that requests may filter or sort on, bound to its SQL column.
struct FieldType {
  std::string Name;
  std::string ColumnName;
  Entities::PropertyType PropertyType = Entities::PropertyType::None;
  bool IsArray = false;

  // Compares all four members, so the same name bound to another column is a different field.
  bool operator==(const FieldType&) const = default;
};

struct Filter {
  std::string Field;
  FilterValue Value;
  /// Absent until the request is bound to its field types.
  std::optional<Entities::FieldType> FieldType;
  // A filter that sets no operator is LT, the enumerator with value 0.
  ComparationOperator Operator = ComparationOperator::LT;
};

// Recursive: each element of And or Or is a whole Query with its own lists and filter, so
// conditions nest to any depth.
struct Query {
  std::vector<Query> And;
  std::vector<Query> Or;
  std::optional<Entities::Filter> Filter;
};

struct OrderBy {
  std::string Field;
  /// Absent until the request is bound to its field types.
  std::optional<Entities::FieldType> FieldType;
  OrderByDirection Direction = OrderByDirection::ASC;
};

template <typename T>
struct Pagination {
  // A request that leaves the limit out gets 50; this type checks no range.
  std::int32_t Limit = 50;
  PaginationDirection Direction = PaginationDirection::NEXT;
  // Absent by default, so a page can be asked for with no cursor.
  std::optional<T> Cursor;
};

template <typename T>
struct Meta {
  std::optional<Entities::Pagination<T>> Pagination;
  std::optional<std::vector<OrderBy>> OrderBies;
};

/// The get request that services and repositories exchange.
template <typename T>
struct Get {
  /// An empty query and no meta.
  Get() = default;
  /// A query holding just `filter`, and no meta.
  explicit Get(Entities::Filter filter) { Query.Filter = std::move(filter); }

  // The Entities:: prefix is needed because the member has the same name as its type.
  Entities::Query Query;
  std::optional<Entities::Meta<T>> Meta;
};

}  // namespace Brastoke::Shared::Domains::Entities

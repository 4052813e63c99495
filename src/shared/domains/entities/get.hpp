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

#define BRASTOKE_DOMAIN_OPERATOR_MEMBERS(X) \
  X(LT, 0) \
  X(LE, 1) \
  X(EQ, 2) \
  X(NE, 3) \
  X(GE, 4) \
  X(GT, 5) \
  X(NOT, 6) \
  X(CONTAINS, 7) \
  X(ICONTAINS, 8) \
  X(STARTSWITH, 9) \
  X(ISTARTWITH, 10) \
  X(ENDSWITH, 11) \
  X(IENDSWITH, 12)
PLATFORM_NAMED_ENUM(ComparationOperator, std::int32_t, BRASTOKE_DOMAIN_OPERATOR_MEMBERS)
#undef BRASTOKE_DOMAIN_OPERATOR_MEMBERS

#define BRASTOKE_DOMAIN_ORDER_MEMBERS(X) \
  X(ASC, 0) \
  X(DESC, 1)
PLATFORM_NAMED_ENUM(OrderByDirection, std::int32_t, BRASTOKE_DOMAIN_ORDER_MEMBERS)
#undef BRASTOKE_DOMAIN_ORDER_MEMBERS

#define BRASTOKE_DOMAIN_PAGINATION_MEMBERS(X) \
  X(NEXT, 0) \
  X(PREV, 1)
PLATFORM_NAMED_ENUM(PaginationDirection, std::int32_t, BRASTOKE_DOMAIN_PAGINATION_MEMBERS)
#undef BRASTOKE_DOMAIN_PAGINATION_MEMBERS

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

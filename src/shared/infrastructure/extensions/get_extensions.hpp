#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "shared/domains/entities/get.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {

namespace Detail {

/// The field type whose name equals `field` in lower case; throws ArgumentException naming the field.
const Domains::Entities::FieldType& FindFieldType(
    std::string_view field, const std::vector<Domains::Entities::FieldType>& fieldTypes);

void BindFilters(Domains::Entities::Query& query,
                 const std::vector<Domains::Entities::FieldType>& fieldTypes);

}  // namespace Detail

/// The domain operator of the same name (letter case ignored; istartsWith gives ISTARTWITH). A value
/// that no member holds keeps its number. Throws ArgumentException for `none`.
Domains::Entities::ComparationOperator MapperOperator(Models::ComparationOperator value);

/// As MapperOperator; an absent direction (sent as null) throws ArgumentException.
Domains::Entities::PaginationDirection MapperDirection(std::optional<Models::PaginationDirection> value);

Domains::Entities::OrderByDirection MapperDirection(Models::OrderByDirection value);

/// An absent query gives an empty domain query. Throws ArgumentException for the operator `none`.
Domains::Entities::Query MapperQuery(const std::optional<Models::Query>& query);

std::optional<std::vector<Domains::Entities::OrderBy>> MapperSort(
    const std::optional<std::vector<Models::OrderBy>>& orderBies);

template <typename T>
std::optional<Domains::Entities::Pagination<T>> MapperPagination(
    const std::optional<Models::PaginationRequest<T>>& pagination) {
  if (!pagination) return std::nullopt;
  Domains::Entities::Pagination<T> mapped;
  mapped.Limit = pagination->Limit;
  mapped.Direction = MapperDirection(pagination->Direction);
  mapped.Cursor = pagination->Cursor;
  return mapped;
}

template <typename T>
std::optional<Domains::Entities::Meta<T>> MapperMeta(const std::optional<Models::MetaRequest<T>>& meta) {
  if (!meta) return std::nullopt;
  Domains::Entities::Meta<T> mapped;
  mapped.Pagination = MapperPagination(meta->Pagination);
  mapped.OrderBies = MapperSort(meta->OrderBies);
  return mapped;
}

/// The domain request of a wire get request. Throws ArgumentException for an operator or direction
/// that has no domain counterpart.
template <typename T>
Domains::Entities::Get<T> ToGetMapper(const Models::GetRequestBase<T>& request) {
  Domains::Entities::Get<T> get;
  get.Query = MapperQuery(request.Query);
  get.Meta = MapperMeta(request.Meta);
  return get;
}

/// Binds every sort field of the request's meta to the first field type of the same name, letter case
/// ignored. Throws ArgumentException at the first field without one; fields before it stay bound.
template <typename T>
void SetSortType(Domains::Entities::Get<T>& get,
                 const std::vector<Domains::Entities::FieldType>& fieldTypes) {
  if (!get.Meta || !get.Meta->OrderBies) return;
  for (auto& orderBy : *get.Meta->OrderBies)
    orderBy.FieldType = Detail::FindFieldType(orderBy.Field, fieldTypes);
}

/// Binds every filter of the query tree (depth first: a node's filter, then its And items, then its
/// Or items), then every sort field, as SetSortType does.
template <typename T>
void SetFiltersType(Domains::Entities::Get<T>& get,
                    const std::vector<Domains::Entities::FieldType>& fieldTypes) {
  Detail::BindFilters(get.Query, fieldTypes);
  SetSortType(get, fieldTypes);
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

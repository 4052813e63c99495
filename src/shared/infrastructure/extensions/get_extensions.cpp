/*
 * Translates wire requests into domain requests and then binds their fields to field types.
 * Mapping copies the query tree and the sort list but leaves the field types unset; binding looks
 * each field up by name and stores the match in place. Binding therefore needs the mapped request,
 * and the SQL translation needs the bound one.
 */
#include "shared/infrastructure/extensions/get_extensions.hpp"

#include <string>

#include "platform/errors/exceptions.hpp"
#include "platform/text/text_case.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {
namespace {

namespace Domain = Domains::Entities;

// Members are matched by name; a raw number that no member holds passes through unchanged.
template <typename Target, typename Source>
Target ByName(Source value) {
  if (const auto name = Platform::Text::EnumName(value)) {
    if (const auto target = Platform::Text::FindEnumMember<Target>(*name)) return *target;
    // A named value without a counterpart throws instead of keeping its number, which could belong
    // to a different member of Target.
    throw Platform::ArgumentException("Requested value '" + std::string(*name) + "' was not found.");
  }
  return static_cast<Target>(static_cast<std::underlying_type_t<Source>>(value));
}

}  // namespace

Domain::ComparationOperator MapperOperator(Models::ComparationOperator value) {
  // The two names differ by more than letter case (the domain one lacks an s), so ByName would
  // throw for this value.
  if (value == Models::ComparationOperator::istartsWith) return Domain::ComparationOperator::ISTARTWITH;
  return ByName<Domain::ComparationOperator>(value);
}

Domain::PaginationDirection MapperDirection(std::optional<Models::PaginationDirection> value) {
  if (!value) throw Platform::ArgumentException("Must specify valid information for parsing in the string.");
  return ByName<Domain::PaginationDirection>(*value);
}

Domain::OrderByDirection MapperDirection(Models::OrderByDirection value) {
  return ByName<Domain::OrderByDirection>(value);
}

// Calls itself for the And and Or items, so the mapped tree keeps the shape and order of the
// original.
Domain::Query MapperQuery(const std::optional<Models::Query>& query) {
  Domain::Query mapped;
  if (!query) return mapped;
  if (query->Filter) {
    Domain::Filter filter;
    filter.Field = query->Filter->Field.value_or("");
    filter.Value = query->Filter->Value;
    filter.Operator = MapperOperator(query->Filter->Operator);
    mapped.Filter = std::move(filter);
  }
  if (query->And) {
    for (const auto& item : *query->And) mapped.And.push_back(MapperQuery(item));
  }
  if (query->Or) {
    for (const auto& item : *query->Or) mapped.Or.push_back(MapperQuery(item));
  }
  return mapped;
}

std::optional<std::vector<Domain::OrderBy>> MapperSort(
    const std::optional<std::vector<Models::OrderBy>>& orderBies) {
  // An absent list stays absent, while an empty one stays an empty list.
  if (!orderBies) return std::nullopt;
  std::vector<Domain::OrderBy> mapped;
  mapped.reserve(orderBies->size());
  for (const auto& orderBy : *orderBies) {
    Domain::OrderBy item;
    item.Field = orderBy.Field.value_or("");
    item.Direction = MapperDirection(orderBy.Direction);
    mapped.push_back(std::move(item));
  }
  return mapped;
}

namespace Detail {

// Both names are lowered, so "CreatedAt" finds "createdat"; among duplicates the first wins. The
// reference points into fieldTypes and is valid only while that vector is left unchanged.
const Domain::FieldType& FindFieldType(std::string_view field,
                                       const std::vector<Domain::FieldType>& fieldTypes) {
  const std::string wanted = Platform::Text::ToLowerInvariant(field);
  for (const auto& fieldType : fieldTypes) {
    if (Platform::Text::ToLowerInvariant(fieldType.Name) == wanted) return fieldType;
  }
  throw Platform::ArgumentException("Field '" + std::string(field) + "' not found in provided filters type");
}

// A field without a match throws part way through, leaving the filters visited earlier bound.
void BindFilters(Domain::Query& query, const std::vector<Domain::FieldType>& fieldTypes) {
  if (query.Filter) query.Filter->FieldType = FindFieldType(query.Filter->Field, fieldTypes);
  for (auto& item : query.And) BindFilters(item, fieldTypes);
  for (auto& item : query.Or) BindFilters(item, fieldTypes);
}

}  // namespace Detail

}  // namespace Brastoke::Shared::Infrastructure::Extensions

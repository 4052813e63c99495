#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"
#include "shared/infrastructure/database/parameter.hpp"

// The translation of a bound get request into the WHERE, ORDER BY and LIMIT tail of a SELECT.
// Values never enter the text: every filter value and the cursor travel as parameters, and a filter
// field reaches the text only inside a placeholder name, after the check that it is a plain identifier.
namespace Brastoke::Shared::Infrastructure::Extensions {

using FilterQuery = std::pair<std::string, std::vector<Database::Parameter>>;

/// The clause and its parameters for `request`, whose filter and sort fields must be bound. The first
/// parameter is numbered `counter` + 1; `alias` (may be empty) qualifies every column.
/// Throws NotSupportedException for an operator or type that has no translation, FormatException or
/// OverflowException for a value that does not parse, ArgumentException for a field name that is not
/// a plain identifier or a filter without a value, InvalidOperationException for an unbound field.
FilterQuery GetFilterQuery(const Domains::Entities::Get<Platform::Uuid>& request, std::string_view idColumn,
                           std::string_view alias, int counter);

/// alias + "." + column, or the column alone when the alias is empty.
std::string GetColumnName(std::string_view column, std::string_view alias);
/// The column of the filter's field type, qualified as above.
std::string GetColumnName(const Domains::Entities::Filter& filter, std::string_view alias);

/// "@" + field + number.
std::string GetParameterName(std::string_view field, int number);

/// The typed parameter for the value's text, parsed by the property type.
Database::Parameter GetParameter(std::string name, Domains::Entities::PropertyType type,
                                 const Domains::Entities::FilterValue& value,
                                 std::optional<Domains::Entities::ComparationOperator> comparation);
/// The parameter of `filter`, named after its field and `number`.
Database::Parameter GetParameter(const Domains::Entities::Filter& filter, int number);

std::string GetQueryEqual(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryEqualArray(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryNotEqual(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryNotEqualArray(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryContains(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryContainsArray(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryIContains(const Domains::Entities::Filter& filter, int number, std::string_view alias);
std::string GetQueryIContainsArray(const Domains::Entities::Filter& filter, int number, std::string_view alias);

}  // namespace Brastoke::Shared::Infrastructure::Extensions

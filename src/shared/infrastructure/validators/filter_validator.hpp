#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/validation/abstract_validator.hpp"
#include "shared/models/query.hpp"

namespace Brastoke::Shared::Infrastructure::Validators {

/// The value types that an allowed filter field accepts.
enum class FilterValueType { Guid, String };

/// "Guid" or "String": the names that failure messages show.
std::string_view FilterValueTypeName(FilterValueType type) noexcept;

/// Field names (compared exactly, letter case included) with their value types, in the order that
/// failure messages list them.
using AllowedFields = std::vector<std::pair<std::string, FilterValueType>>;

/// Checks one filter against the allowed fields: its field is one of them, and its value has the
/// field's type.
class FilterValidator final : public Platform::Validation::AbstractValidator<Models::Filter> {
 public:
  explicit FilterValidator(AllowedFields allowedFields);

  /// Whether the filter's value has the type of its field. A field outside the map, an absent value
  /// and any failure while checking fail.
  bool HasValidType(const Models::Filter& filter) const noexcept;

 private:
  const FilterValueType* FindType(std::string_view field) const noexcept;
  std::string TypeMessage(const Models::Filter& filter) const;

  AllowedFields allowedFields_;
};

}  // namespace Brastoke::Shared::Infrastructure::Validators

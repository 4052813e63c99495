#pragma once

#include <optional>

#include "platform/validation/abstract_validator.hpp"
#include "shared/infrastructure/validators/filter_validator.hpp"
#include "shared/models/get_request_base.hpp"

namespace Brastoke::Shared::Infrastructure::Validators {

/// Whether at most one of the query's parts is set: a non-empty And list, a non-empty Or list, a
/// filter. An absent query has none.
bool HasAtMostOnePart(const std::optional<Models::Query>& query) noexcept;

/// The base validator of a get request over cursors of type T: the root of the query holds at most one
/// part, and its filter (filters inside And and Or are not examined) passes a FilterValidator of the
/// allowed fields. `Request` is the concrete request record, derived from GetRequestBase of T.
template <typename T, typename Request = Models::GetRequestBase<T>>
class GetQueryBaseValidator : public Platform::Validation::AbstractValidator<Request> {
 public:
  explicit GetQueryBaseValidator(const AllowedFields& allowedFields) {
    this->RuleForInstance()
        .Must([](const Request& request) { return HaveOnlyOneSet(request); })
        .WithMessage("Exactly one of 'And', 'Or', or 'Filter' must be set.");
    this->RuleFor(
            "Query.Filter", [](const Request& request) -> const auto& { return request.Query->Filter; })
        .template SetValidator<FilterValidator>(allowedFields)
        .When([](const Request& request) { return request.Query && request.Query->Filter; });
  }

  static bool HaveOnlyOneSet(const Models::GetRequestBase<T>& request) noexcept {
    return HasAtMostOnePart(request.Query);
  }
};

}  // namespace Brastoke::Shared::Infrastructure::Validators

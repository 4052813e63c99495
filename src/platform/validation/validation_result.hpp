#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform::Validation {

/// One failed check: the property it was declared on ("Entities[1].Payload") and its message.
struct ValidationFailure {
  std::string PropertyName;
  std::string ErrorMessage;

  bool operator==(const ValidationFailure&) const = default;
};

struct ValidationResult {
  /// In rule order, and within a rule on a sequence in element order.
  std::vector<ValidationFailure> Errors;

  bool IsValid() const noexcept { return Errors.empty(); }
};

/// `parent` + "." + `child`, or whichever of the two is not empty.
std::string JoinPropertyName(std::string_view parent, std::string_view child);

}  // namespace Platform::Validation

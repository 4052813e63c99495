#pragma once

#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::Schema::Commands {

/// The base of the schema command validators; it declares no rules.
template <typename Command>
class BaseSchemasValidator : public Platform::Validation::AbstractValidator<Command> {
 protected:
  BaseSchemasValidator() = default;
};

}  // namespace Brastoke::Application::Schema::Commands

#pragma once

#include <optional>
#include <vector>

#include "application/entity_instance/models/request_entity_dto.hpp"
#include "platform/json/value.hpp"
#include "platform/validation/abstract_validator.hpp"

namespace Brastoke::Application::MasterData {

using RequestEntities = std::optional<std::vector<EntityInstance::Models::RequestEntityDto>>;

/// The entity list is there and holds at least one entity (an absent list fails both checks).
template <typename T>
Platform::Validation::RuleBuilder<T, RequestEntities>& ValidateEntities(
    Platform::Validation::RuleBuilder<T, RequestEntities>& rule) {
  return rule.NotNull()
      .WithMessage("Entities cannot be null.")
      .NotEmpty()
      .WithMessage("Entities cannot be empty.");
}

/// The payload is there and is not JSON null.
template <typename T>
Platform::Validation::RuleBuilder<T, Platform::Json::Value>& ValidatePayload(
    Platform::Validation::RuleBuilder<T, Platform::Json::Value>& rule) {
  return rule
      .Must([](const Platform::Json::Value& payload) { return !payload.IsUndefined() && !payload.IsNull(); })
      .WithMessage("Payload cannot be null or undefined.");
}

}  // namespace Brastoke::Application::MasterData

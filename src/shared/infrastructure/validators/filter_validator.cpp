#include "shared/infrastructure/validators/filter_validator.hpp"

#include <algorithm>
#include <variant>

#include "platform/text/value_text.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Shared::Infrastructure::Validators {

namespace {

std::string FieldMessage(const AllowedFields& allowedFields) {
  std::string message = "Field must be one of: ";
  for (std::size_t i = 0; i < allowedFields.size(); ++i) {
    if (i > 0) message += ", ";
    message += allowedFields[i].first;
  }
  return message;
}

bool IsBlank(std::string_view text) noexcept {
  return Platform::Text::Trim(text).empty();
}

bool JsonHasType(const Platform::Json::Value& value, FilterValueType type) {
  const std::string* text = value.IfString();
  if (text == nullptr) return false;
  switch (type) {
    case FilterValueType::String:
      return !IsBlank(*text);
    case FilterValueType::Guid:
      return Platform::Uuid::TryParse(*text).has_value();
  }
  return false;
}

}  // namespace

std::string_view FilterValueTypeName(FilterValueType type) noexcept {
  switch (type) {
    case FilterValueType::Guid:
      return "Guid";
    case FilterValueType::String:
      return "String";
  }
  return {};
}

FilterValidator::FilterValidator(AllowedFields allowedFields) : allowedFields_(std::move(allowedFields)) {
  RuleFor("Field", &Models::Filter::Field)
      .Must([this](const std::optional<std::string>& field) { return field && FindType(*field) != nullptr; })
      .WithMessage(FieldMessage(allowedFields_));
  RuleForInstance()
      .Must([this](const Models::Filter& filter) { return HasValidType(filter); })
      .WithMessage([this](const Models::Filter& filter) { return TypeMessage(filter); });
}

bool FilterValidator::HasValidType(const Models::Filter& filter) const noexcept {
  try {
    if (!filter.Field || IsBlank(*filter.Field)) return false;
    const FilterValueType* type = FindType(*filter.Field);
    if (type == nullptr) return false;
    return std::visit(
        [type](const auto& value) {
          using Held = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Held, Platform::Json::Value>) {
            return JsonHasType(value, *type);
          } else if constexpr (std::is_same_v<Held, Platform::Uuid>) {
            return *type == FilterValueType::Guid;
          } else if constexpr (std::is_same_v<Held, std::string>) {
            return *type == FilterValueType::String;
          } else {
            return false;
          }
        },
        filter.Value);
  } catch (...) {
    return false;
  }
}

const FilterValueType* FilterValidator::FindType(std::string_view field) const noexcept {
  const auto found = std::ranges::find(allowedFields_, field, &AllowedFields::value_type::first);
  return found == allowedFields_.end() ? nullptr : &found->second;
}

std::string FilterValidator::TypeMessage(const Models::Filter& filter) const {
  std::string message = "Value for '" + filter.Field.value_or("") + "' must be of type ";
  for (std::size_t i = 0; i < allowedFields_.size(); ++i) {
    if (i > 0) message += ",";
    message.append("[").append(allowedFields_[i].first).append(", ");
    message.append(FilterValueTypeName(allowedFields_[i].second)).append("]");
  }
  return message + ".";
}

}  // namespace Brastoke::Shared::Infrastructure::Validators

#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/validation/validation_result.hpp"

namespace Platform::Validation {

/// The validator of one record type.
template <typename T>
class IValidator {
 public:
  using ValidatedType = T;

  virtual ~IValidator() = default;

  /// Runs every rule, also after a failing one. An exception thrown by a check leaves this call.
  virtual ValidationResult Validate(const T& instance) const = 0;
};

template <typename T>
class InlineValidator;

namespace Detail {

template <typename P>
struct Unwrapped {
  using Type = P;
};
template <typename V>
struct Unwrapped<std::optional<V>> {
  using Type = V;
};

/// The type a property holds: P itself, or V for an optional V.
template <typename P>
using ValueOf = typename Unwrapped<P>::Type;

template <typename P>
inline constexpr bool kIsOptional = !std::is_same_v<ValueOf<P>, P>;

/// The value `property` holds, or nullptr for an absent optional.
template <typename P>
const ValueOf<P>* ValueIn(const P& property) noexcept {
  if constexpr (kIsOptional<P>) {
    return property ? &*property : nullptr;
  } else {
    return &property;
  }
}

template <typename T, typename Accessor>
using PropertyOf = std::remove_cvref_t<std::invoke_result_t<const Accessor&, const T&>>;

/// Accessors hand out a reference into the validated object, so that rules never copy a property.
template <typename T, typename Accessor>
inline constexpr bool kReturnsReference =
    std::is_lvalue_reference_v<std::invoke_result_t<const Accessor&, const T&>>;

}  // namespace Detail

/// The checks of one rule over a property of type P of a T. Each failing check adds one failure, and
/// every check runs whatever the earlier ones found.
template <typename T, typename P>
class RuleBuilder {
 public:
  using Predicate = std::function<bool(const P&)>;
  using MessageFactory = std::function<std::string(const T&)>;

  RuleBuilder& Must(Predicate predicate) {
    checks_.push_back(Check{std::move(predicate), {}, {}});
    return *this;
  }

  /// Fails when the optional property is absent.
  RuleBuilder& NotNull() requires Detail::kIsOptional<P> {
    return Must([](const P& property) { return property.has_value(); });
  }

  /// Fails when the property (or the optional's value) is absent or an empty range.
  RuleBuilder& NotEmpty() requires std::ranges::sized_range<Detail::ValueOf<P>> {
    return Must([](const P& property) {
      const auto* value = Detail::ValueIn(property);
      return value != nullptr && !std::ranges::empty(*value);
    });
  }

  /// The message of the check declared last.
  RuleBuilder& WithMessage(std::string message) {
    return WithMessage([message = std::move(message)](const T&) { return message; });
  }
  RuleBuilder& WithMessage(MessageFactory message) {
    if (!checks_.empty()) checks_.back().Message = std::move(message);
    return *this;
  }

  /// Validates the property's value (nothing when an optional is absent) with a new `Validator` built
  /// from `arguments`; its failures are named under this rule's property.
  template <typename Validator, typename... Arguments>
  RuleBuilder& SetValidator(Arguments&&... arguments) {
    using Value = typename Validator::ValidatedType;
    static_assert(std::is_same_v<Value, Detail::ValueOf<P>>,
                  "the validator must validate the property's type");
    return AddChild(std::shared_ptr<const IValidator<Value>>(
        std::make_shared<const Validator>(std::forward<Arguments>(arguments)...)));
  }

  /// As SetValidator, with rules declared on the spot by `declare`.
  RuleBuilder& ChildRules(const std::function<void(InlineValidator<Detail::ValueOf<P>>&)>& declare);

  /// The whole rule runs only for objects that `condition` holds for.
  RuleBuilder& When(std::function<bool(const T&)> condition) {
    conditions_.push_back(std::move(condition));
    return *this;
  }

  bool Applies(const T& instance) const {
    for (const auto& condition : conditions_) {
      if (!condition(instance)) return false;
    }
    return true;
  }

  void Run(const T& instance, const P& property, const std::string& propertyName,
           std::vector<ValidationFailure>& failures) const {
    for (const auto& check : checks_) {
      if (check.Nested) {
        check.Nested(property, propertyName, failures);
      } else if (!check.Test(property)) {
        failures.push_back(
            {propertyName, check.Message ? check.Message(instance) : DefaultMessage(propertyName)});
      }
    }
  }

 private:
  using Child = std::function<void(const P&, const std::string&, std::vector<ValidationFailure>&)>;

  struct Check {
    Predicate Test;
    MessageFactory Message;
    Child Nested;
  };

  static std::string DefaultMessage(const std::string& propertyName) {
    return "The specified condition was not met for '" + propertyName + "'.";
  }

  RuleBuilder& AddChild(std::shared_ptr<const IValidator<Detail::ValueOf<P>>> validator) {
    checks_.push_back(Check{{},
                            {},
                            [validator = std::move(validator)](const P& property, const std::string& name,
                                                               std::vector<ValidationFailure>& failures) {
                              const auto* value = Detail::ValueIn(property);
                              if (value == nullptr) return;
                              for (auto& failure : validator->Validate(*value).Errors) {
                                failures.push_back({JoinPropertyName(name, failure.PropertyName),
                                                    std::move(failure.ErrorMessage)});
                              }
                            }});
    return *this;
  }

  std::vector<Check> checks_;
  std::vector<std::function<bool(const T&)>> conditions_;
};

/// The base of a declarative validator: the constructor of a derived class declares its rules, which
/// run in declaration order. Rules may refer to the validator itself, so it is neither copied nor moved.
template <typename T>
class AbstractValidator : public IValidator<T> {
 public:
  AbstractValidator(const AbstractValidator&) = delete;
  AbstractValidator& operator=(const AbstractValidator&) = delete;

  ValidationResult Validate(const T& instance) const override {
    ValidationResult result;
    for (const auto& rule : rules_) rule->Run(instance, result.Errors);
    return result;
  }

 protected:
  AbstractValidator() = default;

  /// A rule on the property that `accessor` selects: a member pointer, or a callable returning a
  /// reference into the object. Failures carry `propertyName`.
  template <typename Accessor>
  RuleBuilder<T, Detail::PropertyOf<T, Accessor>>& RuleFor(std::string propertyName, Accessor accessor) {
    static_assert(Detail::kReturnsReference<T, Accessor>, "an accessor must return a reference");
    using Property = Detail::PropertyOf<T, Accessor>;
    return Add<PropertyRule<Property, Accessor>>(std::move(propertyName), std::move(accessor));
  }

  /// A rule on the whole object; failures carry an empty property name.
  RuleBuilder<T, T>& RuleForInstance() {
    return RuleFor(std::string(), [](const T& instance) -> const T& { return instance; });
  }

  /// A rule on each element of the sequence that `accessor` selects (nothing when an optional sequence
  /// is absent). Failures carry `propertyName` + "[" + the element's position + "]".
  template <typename Accessor>
  auto& RuleForEach(std::string propertyName, Accessor accessor) {
    static_assert(Detail::kReturnsReference<T, Accessor>, "an accessor must return a reference");
    using Sequence = Detail::ValueOf<Detail::PropertyOf<T, Accessor>>;
    using Element = std::ranges::range_value_t<Sequence>;
    return Add<EachRule<Element, Accessor>>(std::move(propertyName), std::move(accessor));
  }

 private:
  class Rule {
   public:
    virtual ~Rule() = default;
    virtual void Run(const T& instance, std::vector<ValidationFailure>& failures) const = 0;
  };

  template <typename P, typename Accessor>
  class RuleOver : public Rule {
   public:
    RuleOver(std::string propertyName, Accessor accessor)
        : propertyName_(std::move(propertyName)), accessor_(std::move(accessor)) {}

    RuleBuilder<T, P> Builder;

   protected:
    std::string propertyName_;
    Accessor accessor_;
  };

  template <typename P, typename Accessor>
  class PropertyRule final : public RuleOver<P, Accessor> {
   public:
    using RuleOver<P, Accessor>::RuleOver;

    void Run(const T& instance, std::vector<ValidationFailure>& failures) const override {
      if (!this->Builder.Applies(instance)) return;
      this->Builder.Run(instance, std::invoke(this->accessor_, instance), this->propertyName_, failures);
    }
  };

  template <typename E, typename Accessor>
  class EachRule final : public RuleOver<E, Accessor> {
   public:
    using RuleOver<E, Accessor>::RuleOver;

    void Run(const T& instance, std::vector<ValidationFailure>& failures) const override {
      if (!this->Builder.Applies(instance)) return;
      const auto* sequence = Detail::ValueIn(std::invoke(this->accessor_, instance));
      if (sequence == nullptr) return;
      std::size_t position = 0;
      for (const auto& element : *sequence) {
        this->Builder.Run(instance, element, this->propertyName_ + "[" + std::to_string(position++) + "]",
                          failures);
      }
    }
  };

  template <typename ConcreteRule>
  auto& Add(std::string propertyName, auto accessor) {
    auto rule = std::make_unique<ConcreteRule>(std::move(propertyName), std::move(accessor));
    auto& builder = rule->Builder;
    rules_.push_back(std::move(rule));
    return builder;
  }

  std::vector<std::unique_ptr<const Rule>> rules_;
};

/// A validator whose rules are declared from outside, by the ChildRules of a rule.
template <typename T>
class InlineValidator final : public AbstractValidator<T> {
 public:
  using AbstractValidator<T>::RuleFor;
  using AbstractValidator<T>::RuleForInstance;
  using AbstractValidator<T>::RuleForEach;
};

template <typename T, typename P>
RuleBuilder<T, P>& RuleBuilder<T, P>::ChildRules(
    const std::function<void(InlineValidator<Detail::ValueOf<P>>&)>& declare) {
  auto validator = std::make_shared<InlineValidator<Detail::ValueOf<P>>>();
  declare(*validator);
  return AddChild(std::move(validator));
}

}  // namespace Platform::Validation

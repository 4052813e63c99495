/*
 * Exercises the rule builder of AbstractValidator through two small validators over sample
 * records. Constructors declare the rules; Validate then runs them on one object and gathers
 * failures as pairs of property name and message. The case table compares whole failure lists, so
 * order and naming are checked along with content.
 */
#include "platform/validation/abstract_validator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Platform::Validation::AbstractValidator;
using Platform::Validation::ValidationFailure;

struct Line {
  std::optional<std::string> Sku;
  int Quantity = 0;
};

struct Order {
  std::optional<std::string> Customer;
  std::optional<std::vector<Line>> Lines;
  std::optional<Line> Gift;
  bool Express = false;
};

// Used as the nested validator for a gift; its message function reads the object being checked, so
// the text can quote the actual quantity.
class LineValidator final : public AbstractValidator<Line> {
 public:
  LineValidator() {
    RuleFor("Sku", &Line::Sku).NotNull().WithMessage("no sku");
    RuleFor("Quantity", &Line::Quantity)
        .Must([](int quantity) { return quantity > 0; })
        .WithMessage([](const Line& line) { return "bad quantity " + std::to_string(line.Quantity); });
  }
};

class OrderValidator final : public AbstractValidator<Order> {
 public:
  OrderValidator() {
    // A failed check does not stop the later ones of its rule, so an absent list reports both
    // "null" and "empty".
    RuleFor("Lines", &Order::Lines).NotNull().WithMessage("null").NotEmpty().WithMessage("empty");
    // Each element's failures get a zero-based position, as in "Lines[1].Sku". Only the SKU is
    // checked here, so a default Line with quantity 0 yields one failure. An absent list has no
    // elements and adds none.
    RuleForEach("Lines", &Order::Lines).ChildRules([](auto& line) {
      line.RuleFor("Sku", &Line::Sku).NotNull().WithMessage("no sku");
    });
    // An order without a gift produces no failure here; otherwise the nested names are put under
    // "Gift".
    RuleFor("Gift", &Order::Gift).SetValidator<LineValidator>();
    // The rule looks at two fields together and belongs to no property, hence the empty name in
    // its failure.
    RuleForInstance()
        .Must([](const Order& order) { return !order.Express || order.Customer.has_value(); })
        .WithMessage("express needs a customer");
    // An absent customer differs from "blocked" and passes, so an express order without one fails
    // only the rule above. No message is set, which brings out the default text.
    RuleFor("Customer", &Order::Customer)
        .Must([](const std::optional<std::string>& customer) { return customer != "blocked"; })
        .When([](const Order& order) { return order.Express; });
  }
};

std::vector<ValidationFailure> FailuresOf(const Order& order) {
  return OrderValidator().Validate(order).Errors;
}

Line GoodLine() {
  return Line{"sku-1", 1};
}

TEST(AbstractValidator, ReportsEveryFailingCheckInRuleAndElementOrder) {
  struct Case {
    const char* name;
    Order order;
    std::vector<ValidationFailure> expected;
  };
  const std::vector<Case> cases{
      {"valid", Order{{}, std::vector{GoodLine()}, {}, false}, {}},
      {"absent list fails both checks of its rule", Order{}, {{"Lines", "null"}, {"Lines", "empty"}}},
      {"empty list", Order{{}, std::vector<Line>{}, {}, false}, {{"Lines", "empty"}}},
      {"elements named by position",
       Order{{}, std::vector{GoodLine(), Line{}, Line{}}, {}, false},
       {{"Lines[1].Sku", "no sku"}, {"Lines[2].Sku", "no sku"}}},
      {"child validator named under its property, computed message",
       Order{{}, std::vector{GoodLine()}, Line{{}, -2}, false},
       {{"Gift.Sku", "no sku"}, {"Gift.Quantity", "bad quantity -2"}}},
      {"whole-object rule has an empty name",
       Order{{}, std::vector{GoodLine()}, {}, true},
       {{"", "express needs a customer"}}},
      {"condition switches the rule on",
       Order{"blocked", std::vector{GoodLine()}, {}, true},
       {{"Customer", "The specified condition was not met for 'Customer'."}}},
      {"condition off", Order{"blocked", std::vector{GoodLine()}, {}, false}, {}},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(FailuresOf(testCase.order), testCase.expected) << testCase.name;
  }
}

TEST(AbstractValidator, AValidatorRunsAgainWithoutRememberingEarlierFailures) {
  // One instance serves both calls, so failures kept inside it would spoil the second.
  const OrderValidator validator;
  EXPECT_FALSE(validator.Validate(Order{}).IsValid());
  EXPECT_TRUE(validator.Validate(Order{{}, std::vector{GoodLine()}, {}, false}).IsValid());
}

TEST(AbstractValidator, AnExceptionInACheckLeavesValidate) {
  class Throwing final : public AbstractValidator<Line> {
   public:
    Throwing() {
      RuleForInstance().Must([](const Line&) -> bool { throw std::runtime_error("broken"); });
    }
  };
  // The exception must reach the caller and not be turned into a failure entry.
  EXPECT_THROW(Throwing().Validate(Line{}), std::runtime_error);
}

}  // namespace

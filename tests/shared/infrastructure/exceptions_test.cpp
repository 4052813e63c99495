/*
 * Checks error objects and the two exceptions that carry them. An Error is built from a code and a
 * list of details and looks up its message by the code; an exception wraps one Error, which
 * handlers can reach through the common base class.
 */
#include "shared/infrastructure/exceptions/exceptions.hpp"

#include <gtest/gtest.h>

namespace {

namespace Exceptions = Brastoke::Shared::Infrastructure::Exceptions;

TEST(ExceptionSideError, MessageComesFromTheCodeAndDetailsAreKept) {
  struct Case {
    std::int32_t code;
    std::string_view message;
  };
  // Codes 1000 and 1100 have a message. The other three yield an empty one instead of failing,
  // zero and negative codes included.
  for (const auto& [code, message] : {Case{1000, "Invalid request"}, Case{1100, "The user already exists"},
                                      Case{9999, ""}, Case{0, ""}, Case{-1, ""}}) {
    const Exceptions::Error error(code, {Exceptions::ErrorDetail("a"), Exceptions::ErrorDetail("b")});
    EXPECT_EQ(error.Code, code);
    EXPECT_EQ(error.Message, message) << code;
    // Asserts rather than expects, because the lines below index into the list.
    ASSERT_EQ(error.Details.size(), 2u);
    EXPECT_EQ(error.Details[0].Message, "a");
    EXPECT_EQ(error.Details[1].Message, "b");
  }
}

TEST(TechnicalException, CarriesCode9999EmptyMessageAndExactlyTheOneDetail) {
  // The caller gives only the detail text; the exception supplies the code 9999 itself.
  const Exceptions::TechnicalException exception("Type not supported AddParameterByValueType: propertyType");
  const auto& error = exception.Error();
  EXPECT_EQ(error.Code, 9999);
  EXPECT_EQ(error.Message, "");
  ASSERT_EQ(error.Details.size(), 1u);
  EXPECT_EQ(error.Details[0].Message, "Type not supported AddParameterByValueType: propertyType");
}

TEST(BusinessException, CarriesItsErrorUnchangedAndIsTellableApart) {
  try {
    // Thrown as the derived type but caught by reference to the base, which keeps the object whole
    // so that the cast can still tell its kind.
    throw Exceptions::BusinessException(Exceptions::Error(1000, {Exceptions::ErrorDetail("Slug is taken")}));
  } catch (const Exceptions::ExceptionBase& caught) {
    EXPECT_NE(dynamic_cast<const Exceptions::BusinessException*>(&caught), nullptr);
    EXPECT_EQ(caught.Error().Code, 1000);
    EXPECT_EQ(caught.Error().Details.at(0).Message, "Slug is taken");
    // The exception's own message is not the error's text.
    EXPECT_STREQ(
        caught.what(),
        "Exception of type 'Brastoke.Shared.Infrastructure.Exceptions.BusinessException' was thrown.");
    // The description is the type name, a colon and the text of what(); the error's code and
    // details do not appear in it.
    EXPECT_EQ(Platform::DescribeException(caught),
              "Brastoke.Shared.Infrastructure.Exceptions.BusinessException: Exception of type "
              "'Brastoke.Shared.Infrastructure.Exceptions.BusinessException' was thrown.");
  }
  // Both kinds of handler work: this exception is also caught by code that knows only the
  // platform's base type.
  EXPECT_THROW(throw Exceptions::TechnicalException("x"), Platform::Exception);
}

}  // namespace

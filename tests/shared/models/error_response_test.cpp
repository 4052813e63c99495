/*
 * Pins down how error codes turn into the code and message of an error, and which members stay
 * absent by default. The envelope around an error is checked to report failure with or without one
 * inside.
 */
#include "shared/models/error_response.hpp"

#include <gtest/gtest.h>

namespace {

using namespace Brastoke::Shared::Models;

TEST(WireError, CodeAndMessageComeFromTheCodeMember) {
  const Error invalid(ErrorCodeResponse::INVALID_REQUEST, {ErrorDetailResponse("Field: Name")});
  EXPECT_EQ(invalid.Code, 1000);
  EXPECT_EQ(invalid.Message, "Invalid request");
  ASSERT_TRUE(invalid.Details.has_value());
  EXPECT_EQ(invalid.Details->at(0).Message, "Field: Name");

  const Error technical(ErrorCodeResponse::EXCEPTION, {});
  EXPECT_EQ(technical.Code, 9999);
  // An empty message is still a present one, unlike the absent message of a default error.
  EXPECT_EQ(technical.Message, "");
  // The cast passes a bare number, for which the lookup returns an empty text instead of throwing.
  EXPECT_EQ(Error::GetMessage(static_cast<ErrorCodeResponse>(1100)), "");
}

TEST(WireError, DefaultsLeaveMessageAndDetailsAbsent) {
  const Error empty;
  EXPECT_EQ(empty.Code, 0);
  EXPECT_FALSE(empty.Message.has_value());
  EXPECT_FALSE(empty.Details.has_value());
  EXPECT_FALSE(ErrorDetailResponse().Message.has_value());
}

TEST(ErrorResponse, NeverReportsSuccess) {
  EXPECT_FALSE(ErrorResponse().Success());
  EXPECT_FALSE(ErrorResponse().Error.has_value());
  const ErrorResponse envelope(Error(ErrorCodeResponse::INVALID_REQUEST, {}));
  EXPECT_FALSE(envelope.Success());
  EXPECT_EQ(envelope.Error->Code, 1000);
}

}  // namespace

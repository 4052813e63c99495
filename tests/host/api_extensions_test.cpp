/*
 * Checks how API results and failures become HTTP responses, first the JSON envelope for each kind
 * of exception and then GetResultAsync as a whole. In the latter a validator runs before the
 * handler, and its failures, the handler's record or the handler's exception decide the response.
 * The fixture counts handler calls and captures log events, so the tests can also tell what did
 * not happen.
 */
#include "host/extensions/api_extensions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <stdexcept>

#include "application/schema/commands/create_schemas/create_schemas_command.hpp"
#include "platform/errors/exceptions.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "support/capture_sink.hpp"
#include "support/run_async.hpp"

namespace {

using Brastoke::Api::Extensions::ApiExtensions;
using Brastoke::Application::Schema::Commands::CreateSchemas::CreateSchemasCommand;
using Brastoke::Application::Schema::Commands::CreateSchemas::CreateSchemasResponse;
using Brastoke::Shared::Infrastructure::Exceptions::BusinessException;
using Brastoke::Shared::Infrastructure::Exceptions::Error;
using Brastoke::Shared::Infrastructure::Exceptions::ErrorDetail;
using Brastoke::Shared::Infrastructure::Exceptions::TechnicalException;
using Platform::Logging::LogLevel;

std::string EnvelopeOf(std::exception_ptr error) {
  return VeltraneApi::HttpJson::Write(ApiExtensions::GetErrorResponse(error));
}

TEST(ApiExtensions, TheEnvelopeCodeAndDetailsDependOnlyOnTheExceptionType) {
  struct Case {
    std::exception_ptr error;
    std::string envelope;
  };
  // The business error is built with code 1100 yet the envelope says 1000, so the error's own code
  // is not passed on. A technical error gives its text as a single detail, while other exceptions
  // give two, prefixed "Message: " and "StackTrace: ", the latter empty here.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(BusinessException(Error(1100, {ErrorDetail("first"), ErrorDetail("second")}))),
       R"({"success":false,"error":{"code":1000,"message":"Invalid request","details":[{"message":"first"},)"
       R"({"message":"second"}]}})"},
      {std::make_exception_ptr(TechnicalException("the database is gone")),
       R"({"success":false,"error":{"code":9999,"message":"","details":[{"message":"the database is gone"}]}})"},
      {std::make_exception_ptr(Platform::InvalidOperationException("Sequence contains no elements")),
       R"({"success":false,"error":{"code":9999,"message":"","details":[{"message":"Message: Sequence contains no )"
       R"(elements"},{"message":"StackTrace: "}]}})"},
      {std::make_exception_ptr(std::runtime_error("boom")),
       R"({"success":false,"error":{"code":9999,"message":"","details":[{"message":"Message: boom"},)"
       R"({"message":"StackTrace: "}]}})"},
  };
  // The comparison is on the written text, so the order of the JSON fields counts too.
  for (const auto& [error, envelope] : cases) EXPECT_EQ(EnvelopeOf(error), envelope);
}

// A validator of fixed failures, or one that fails itself.
class FixedValidator : public Platform::Validation::IValidator<CreateSchemasCommand> {
 public:
  explicit FixedValidator(std::vector<Platform::Validation::ValidationFailure> failures, bool throws = false)
      : failures_(std::move(failures)), throws_(throws) {}
  Platform::Validation::ValidationResult Validate(const CreateSchemasCommand&) const override {
    // This leaves Validate as an exception instead of a list of failures, which is a different
    // path through GetResultAsync.
    if (throws_) throw std::logic_error("the validator broke");
    return {failures_};
  }

 private:
  std::vector<Platform::Validation::ValidationFailure> failures_;
  bool throws_;
};

class GetResultAsyncTest : public testing::Test {
 protected:
  template <typename Task>
  Platform::Http::Response Run(Task task) {
    return Tests::RunAsync(io_, std::move(task));
  }
  // Keeps only events at Error level, so lower ones do not disturb the counts; tests that expect
  // complete silence look at the sink itself.
  std::vector<Tests::CapturedEvent> Errors() const {
    std::vector<Tests::CapturedEvent> errors;
    for (const auto& event : sink_->Events()) {
      if (event.Level == LogLevel::Error) errors.push_back(event);
    }
    return errors;
  }

  boost::asio::io_context io_;
  // Must stay declared before logger_: it starts out null and is handed to CaptureLogger in the
  // next initialiser, and the tests then read events through it.
  std::shared_ptr<Tests::CaptureSink> sink_;
  Platform::Logging::Logger logger_ = Tests::CaptureLogger(sink_, LogLevel::Debug);
  int calls_ = 0;
};

TEST_F(GetResultAsyncTest, SuccessIsTheRecordWithTheEndpointsStatusAndNothingLogged) {
  // The validator and the handler are temporaries that live until the end of this full expression.
  // Run finishes the task within it, so neither can be gone while the coroutine still needs it.
  const auto response = Run(ApiExtensions::GetResultAsync(
      logger_, CreateSchemasCommand{}, FixedValidator({}),
      [&]() -> boost::asio::awaitable<CreateSchemasResponse> {
        ++calls_;
        co_return CreateSchemasResponse{};
      },
      201));
  EXPECT_EQ(calls_, 1);
  // On success the status is the one passed in as the last argument.
  EXPECT_EQ(response.StatusCode(), 201u);
  EXPECT_EQ(response.Body(), VeltraneApi::HttpJson::Write(CreateSchemasResponse{}));
  EXPECT_EQ(response.Headers()["Content-Type"], "application/json; charset=utf-8");
  EXPECT_TRUE(sink_->Events().empty());
}

TEST_F(GetResultAsyncTest, ValidationFailuresAreTheEnvelopeInTheirOrderAndTheHandlerIsNotCalled) {
  // The 201 passed here applies to success only; failures answer 400. Each one becomes a detail of
  // the form "Field: Schemas, Message: must not be empty".
  const auto response = Run(ApiExtensions::GetResultAsync(
      logger_, CreateSchemasCommand{},
      FixedValidator({{"Schemas", "must not be empty"}, {"Schemas[0].Definition", "is required"}}),
      [&]() -> boost::asio::awaitable<CreateSchemasResponse> {
        ++calls_;
        co_return CreateSchemasResponse{};
      },
      201));
  EXPECT_EQ(calls_, 0);
  EXPECT_EQ(response.StatusCode(), 400u);
  EXPECT_EQ(response.Body(),
            R"({"success":false,"error":{"code":1000,"message":"Invalid request","details":[)"
            R"({"message":"Field: Schemas, Message: must not be empty"},)"
            R"({"message":"Field: Schemas[0].Definition, Message: is required"}]}})");
  EXPECT_TRUE(sink_->Events().empty());
}

TEST_F(GetResultAsyncTest, AHandlerFailureIsTheEnvelopeAndOneErrorUnderGeneralLogger) {
  // This overload takes neither a request nor a validator, so the handler runs straight away.
  const auto response = Run(ApiExtensions::GetResultAsync(
      logger_,
      [&]() -> boost::asio::awaitable<CreateSchemasResponse> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would be thrown by the call itself and not when the result is
        // awaited.
        throw BusinessException(Error(1000, {ErrorDetail("taken")}));
        co_return CreateSchemasResponse{};
      },
      200));
  EXPECT_EQ(response.StatusCode(), 400u);
  EXPECT_EQ(
      response.Body(),
      R"({"success":false,"error":{"code":1000,"message":"Invalid request","details":[{"message":"taken"}]}})");
  const auto errors = Errors();
  // ASSERT ends the test here, since front() on an empty list is undefined behaviour.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front().Message, "GetResultAsync");
  EXPECT_NE(errors.front().Exception, "");
  // The logger's category travels as an event property named "SourceContext", so it has to be
  // searched for by name.
  const auto category = std::find_if(errors.front().Properties.begin(), errors.front().Properties.end(),
                                     [](const auto& property) { return property.Name == "SourceContext"; });
  ASSERT_NE(category, errors.front().Properties.end());
  EXPECT_EQ(std::get<std::string>(category->Value), "GeneralLogger");
}

// An exception from the validator reaches the caller unchanged, without an envelope and without an
// Error event, unlike one from the handler.
TEST_F(GetResultAsyncTest, AFailingValidatorPassesOn) {
  EXPECT_THROW(
      Run(ApiExtensions::GetResultAsync(
          logger_, CreateSchemasCommand{}, FixedValidator({}, true),
          [&]() -> boost::asio::awaitable<CreateSchemasResponse> { co_return CreateSchemasResponse{}; },
          201)),
      std::logic_error);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace

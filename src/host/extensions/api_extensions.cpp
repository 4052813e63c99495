#include "host/extensions/api_extensions.hpp"

#include "shared/infrastructure/exceptions/exceptions.hpp"

namespace Brastoke::Api::Extensions {
namespace {

namespace Models = Shared::Models;
namespace Exceptions = Shared::Infrastructure::Exceptions;

constexpr auto kBadRequest = boost::beast::http::status::bad_request;

std::vector<Models::ErrorDetailResponse> DetailsOf(const Exceptions::ExceptionBase& error) {
  std::vector<Models::ErrorDetailResponse> details;
  details.reserve(error.Error().Details.size());
  for (const auto& detail : error.Error().Details) details.emplace_back(detail.Message);
  return details;
}

Platform::Http::Response Envelope(const Models::ErrorResponse& envelope) {
  return Platform::Http::Response::Json(VeltraneApi::HttpJson::Write(envelope), kBadRequest);
}

}  // namespace

Models::ErrorResponse ApiExtensions::GetErrorResponse(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exceptions::BusinessException& business) {
    return Models::ErrorResponse(
        Models::Error(Models::ErrorCodeResponse::INVALID_REQUEST, DetailsOf(business)));
  } catch (const Exceptions::TechnicalException& technical) {
    return Models::ErrorResponse(Models::Error(Models::ErrorCodeResponse::EXCEPTION, DetailsOf(technical)));
  } catch (const std::exception& other) {
    // No stack trace follows: C++ exceptions carry none, and one would show internals to clients.
    return Models::ErrorResponse(
        Models::Error(Models::ErrorCodeResponse::EXCEPTION,
                      {Models::ErrorDetailResponse(std::string("Message: ") + other.what()),
                       Models::ErrorDetailResponse("StackTrace: ")}));
  } catch (...) {
    return Models::ErrorResponse(Models::Error(
        Models::ErrorCodeResponse::EXCEPTION,
        {Models::ErrorDetailResponse("Message: "), Models::ErrorDetailResponse("StackTrace: ")}));
  }
}

Platform::Http::Response ApiExtensions::InvalidRequest(
    const Platform::Validation::ValidationResult& validation) {
  std::vector<Models::ErrorDetailResponse> details;
  details.reserve(validation.Errors.size());
  for (const auto& failure : validation.Errors) {
    details.emplace_back("Field: " + failure.PropertyName + ", Message: " + failure.ErrorMessage);
  }
  return Envelope(
      Models::ErrorResponse(Models::Error(Models::ErrorCodeResponse::INVALID_REQUEST, std::move(details))));
}

Platform::Http::Response ApiExtensions::Failed(const Platform::Logging::Logger& logger,
                                               const std::exception_ptr& error) {
  const auto general = logger.ForContext(kLoggerCategory);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    general.Error(exception, "GetResultAsync");
  } catch (...) {
    general.Error("GetResultAsync");
  }
  return Envelope(GetErrorResponse(error));
}

}  // namespace Brastoke::Api::Extensions

#pragma once

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/json/http_json.hpp"
#include "platform/http/response.hpp"
#include "platform/logging/logger.hpp"
#include "platform/validation/abstract_validator.hpp"
#include "shared/models/error_response.hpp"

namespace Brastoke::Api::Extensions {

/// Turns a request into its HTTP answer: the response record as JSON with the endpoint's status, or the error
/// envelope with status 400.
class ApiExtensions {
 public:
  static constexpr std::string_view kLoggerCategory = "GeneralLogger";

  /// Validates `request` first: its failures are answered with the envelope (code 1000, one detail
  /// "Field: ..., Message: ..." per failure in the validator's order), the handler is not called, and nothing
  /// is logged. An exception of the validator itself passes on. Otherwise as the plain form.
  template <typename Request, typename Call>
  static boost::asio::awaitable<Platform::Http::Response> GetResultAsync(
      const Platform::Logging::Logger& logger, const Request& request,
      const Platform::Validation::IValidator<Request>& validator, Call&& call, unsigned status) {
    const auto validation = validator.Validate(request);
    if (!validation.IsValid()) co_return InvalidRequest(validation);
    co_return co_await GetResultAsync(logger, std::forward<Call>(call), status);
  }

  /// Awaits `call()`: its record is answered with `status`; any failure of the call with the envelope of
  /// `GetErrorResponse` and status 400, logged once at Error as "GetResultAsync" under "GeneralLogger" in
  /// `logger`'s logging scope. Writing the record happens outside: a failure there passes on.
  template <typename Call>
  static boost::asio::awaitable<Platform::Http::Response> GetResultAsync(
      const Platform::Logging::Logger& logger, Call&& call, unsigned status) {
    using Record = typename std::invoke_result_t<Call&>::value_type;
    std::optional<Record> record;
    std::exception_ptr failure;
    try {
      record.emplace(co_await call());
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) co_return Failed(logger, failure);
    co_return Platform::Http::Response::Json(VeltraneApi::HttpJson::Write(*record),
                                             static_cast<boost::beast::http::status>(status));
  }

  /// Code 1000 and the details of a `BusinessException`, code 9999 and the details of a `TechnicalException`,
  /// and for any other failure code 9999 with the details "Message: " + its message and "StackTrace: ".
  static Shared::Models::ErrorResponse GetErrorResponse(const std::exception_ptr& error);

 private:
  static Platform::Http::Response InvalidRequest(const Platform::Validation::ValidationResult& validation);
  static Platform::Http::Response Failed(const Platform::Logging::Logger& logger,
                                         const std::exception_ptr& error);
};

}  // namespace Brastoke::Api::Extensions

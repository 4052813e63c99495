#include "platform/binding/log_or_throw_exception_helper.hpp"

#include <fmt/format.h>

#include "platform/http/http_exceptions.hpp"

namespace Platform::Binding {
namespace {

constexpr unsigned kUnsupportedMediaType = 415;

std::optional<Logging::Logger> EventLogger(const std::optional<Logging::Logger>& logger, int id,
                                           std::string_view name) {
  if (!logger) return std::nullopt;
  return logger->WithProperties(
      {{"EventId", Logging::ScalarText{fmt::format("{{ Id: {}, Name: \"{}\" }}", id, name)}}});
}

}  // namespace

LogOrThrowExceptionHelper::LogOrThrowExceptionHelper(std::optional<Logging::Logger> logger, bool throwOnBadRequest)
    : throwOnBadRequest_(throwOnBadRequest),
      requestBodyIOException_(EventLogger(logger, 1, "RequestBodyIOException")),
      invalidJsonRequestBody_(EventLogger(logger, 2, "InvalidJsonRequestBody")),
      parameterBindingFailed_(EventLogger(logger, 3, "ParameterBindingFailed")),
      requiredParameterNotProvided_(EventLogger(logger, 4, "RequiredParameterNotProvided")),
      unexpectedContentType_(EventLogger(logger, 6, "UnexpectedContentType")) {}

void LogOrThrowExceptionHelper::RequestBodyIOException(const std::exception& error) const {
  if (requestBodyIOException_) {
    requestBodyIOException_->Debug(error, "Reading the request body failed with an IOException.");
  }
}

void LogOrThrowExceptionHelper::InvalidJsonRequestBody(std::string_view parameterType, std::string_view parameterName,
                                                       const std::exception& error) const {
  if (throwOnBadRequest_) {
    std::throw_with_nested(Http::BadHttpRequestException(fmt::format(
        "Failed to read parameter \"{} {}\" from the request body as JSON.", parameterType, parameterName)));
  }
  if (invalidJsonRequestBody_) {
    invalidJsonRequestBody_->Debug(
        error, "Failed to read parameter \"{ParameterType} {ParameterName}\" from the request body as JSON.",
        parameterType, parameterName);
  }
}

void LogOrThrowExceptionHelper::ParameterBindingFailed(std::string_view parameterType, std::string_view parameterName,
                                                       std::string_view sourceValue) const {
  if (throwOnBadRequest_) {
    throw Http::BadHttpRequestException(
        fmt::format("Failed to bind parameter \"{} {}\" from \"{}\".", parameterType, parameterName, sourceValue));
  }
  if (parameterBindingFailed_) {
    parameterBindingFailed_->Debug("Failed to bind parameter \"{ParameterType} {ParameterName}\" from \"{SourceValue}\".",
                                   parameterType, parameterName, sourceValue);
  }
}

void LogOrThrowExceptionHelper::RequiredParameterNotProvided(std::string_view parameterType,
                                                             std::string_view parameterName,
                                                             std::string_view source) const {
  if (throwOnBadRequest_) {
    throw Http::BadHttpRequestException(
        fmt::format("Required parameter \"{} {}\" was not provided from {}.", parameterType, parameterName, source));
  }
  if (requiredParameterNotProvided_) {
    requiredParameterNotProvided_->Debug(
        "Required parameter \"{ParameterType} {ParameterName}\" was not provided from {Source}.", parameterType,
        parameterName, source);
  }
}

void LogOrThrowExceptionHelper::UnexpectedJsonContentType(std::optional<std::string_view> contentType) const {
  if (throwOnBadRequest_) {
    throw Http::BadHttpRequestException(
        fmt::format("Expected a supported JSON media type but got \"{}\".", contentType.value_or("")),
        kUnsupportedMediaType);
  }
  if (unexpectedContentType_) {
    unexpectedContentType_->Debug("Expected a supported JSON media type but got \"{ContentType}\".",
                                  contentType.value_or("(none)"));
  }
}

}  // namespace Platform::Binding

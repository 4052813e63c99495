#pragma once

#include <exception>
#include <optional>
#include <string_view>

#include "platform/logging/logger.hpp"

namespace Platform::Binding {

/// Reports the failures of request binding: in log mode each as one Debug event of `kCategory` carrying its
/// event id, in throw mode (the development environment) as a `BadHttpRequestException` with the status to
/// answer. Holds no mutable state.
class LogOrThrowExceptionHelper {
 public:
  static constexpr std::string_view kCategory = "Microsoft.AspNetCore.Http.RequestDelegateFactory";

  /// `logger` of `kCategory` (none: nothing is logged).
  LogOrThrowExceptionHelper(std::optional<Logging::Logger> logger, bool throwOnBadRequest);

  /// Reading the body failed; logged in both modes.
  void RequestBodyIOException(const std::exception& error) const;
  /// `error` is the JSON error, the cause of what throw mode raises; call it while `error` is being handled.
  void InvalidJsonRequestBody(std::string_view parameterType, std::string_view parameterName,
                              const std::exception& error) const;
  void ParameterBindingFailed(std::string_view parameterType, std::string_view parameterName,
                              std::string_view sourceValue) const;
  void RequiredParameterNotProvided(std::string_view parameterType, std::string_view parameterName,
                                    std::string_view source) const;
  void UnexpectedJsonContentType(std::optional<std::string_view> contentType) const;

 private:
  bool throwOnBadRequest_;
  // One logger per event, each carrying its event id.
  std::optional<Logging::Logger> requestBodyIOException_;
  std::optional<Logging::Logger> invalidJsonRequestBody_;
  std::optional<Logging::Logger> parameterBindingFailed_;
  std::optional<Logging::Logger> requiredParameterNotProvided_;
  std::optional<Logging::Logger> unexpectedContentType_;
};

}  // namespace Platform::Binding

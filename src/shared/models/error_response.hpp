#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Brastoke::Shared::Models {

enum class ErrorCodeResponse : std::int32_t { INVALID_REQUEST = 1000, EXCEPTION = 9999 };

class ErrorDetailResponse {
 public:
  ErrorDetailResponse() = default;
  explicit ErrorDetailResponse(std::string message) : Message(std::move(message)) {}

  std::optional<std::string> Message;
};

/// The error of the envelope as it goes on the wire.
class Error {
 public:
  Error() = default;
  Error(ErrorCodeResponse code, std::vector<ErrorDetailResponse> details)
      : Code(static_cast<std::int32_t>(code)), Message(GetMessage(code)), Details(std::move(details)) {}

  /// "Invalid request" for INVALID_REQUEST, the empty text for anything else.
  static std::string GetMessage(ErrorCodeResponse code) {
    return code == ErrorCodeResponse::INVALID_REQUEST ? "Invalid request" : "";
  }

  std::int32_t Code = 0;
  std::optional<std::string> Message;
  std::optional<std::vector<ErrorDetailResponse>> Details;
};

class ErrorResponse {
 public:
  ErrorResponse() = default;
  explicit ErrorResponse(Models::Error error) : Error(std::move(error)) {}

  /// Never set: every envelope reports failure.
  bool Success() const noexcept { return false; }

  std::optional<Models::Error> Error;
};

}  // namespace Brastoke::Shared::Models

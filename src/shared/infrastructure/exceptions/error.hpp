#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Brastoke::Shared::Infrastructure::Exceptions {

class ErrorDetail {
 public:
  explicit ErrorDetail(std::string message) : Message(std::move(message)) {}

  std::string Message;
};

/// The error an exception carries: a numeric code and its detail texts. `Message` comes from the code.
class Error {
 public:
  Error(std::int32_t code, std::vector<ErrorDetail> details);

  /// "Invalid request" for 1000, "The user already exists" for 1100, the empty text for any other code.
  static std::string GetMessage(std::int32_t code);

  std::string Message;
  std::vector<ErrorDetail> Details;
  std::int32_t Code;
};

}  // namespace Brastoke::Shared::Infrastructure::Exceptions

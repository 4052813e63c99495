#include "shared/infrastructure/exceptions/exceptions.hpp"

#include <utility>

namespace Brastoke::Shared::Infrastructure::Exceptions {
namespace {

constexpr std::int32_t kInvalidRequestCode = 1000;
constexpr std::int32_t kTechnicalCode = 9999;

std::string DefaultMessage(std::string_view typeName) {
  std::string message = "Exception of type '";
  message.append(typeName).append("' was thrown.");
  return message;
}

}  // namespace

Error::Error(std::int32_t code, std::vector<ErrorDetail> details)
    : Message(GetMessage(code)), Details(std::move(details)), Code(code) {}

void ThrowInvalidRequest(std::vector<ErrorDetail> details) {
  throw BusinessException(Error(kInvalidRequestCode, std::move(details)));
}

std::string Error::GetMessage(std::int32_t code) {
  switch (code) {
    case 1000:
      return "Invalid request";
    case 1100:
      return "The user already exists";
    default:
      return "";
  }
}

// The exception's own message is built from the type name alone, so code and details are reached
// through Error().
ExceptionBase::ExceptionBase(std::string_view typeName, Exceptions::Error error)
    : Platform::Exception(DefaultMessage(typeName)), error_(std::move(error)) {}

// GetMessage has no case for 9999, so Message stays empty and the one detail carries the text.
TechnicalException::TechnicalException(std::string message)
    : ExceptionBase(kTypeName, Exceptions::Error(kTechnicalCode, {ErrorDetail(std::move(message))})) {}

}  // namespace Brastoke::Shared::Infrastructure::Exceptions

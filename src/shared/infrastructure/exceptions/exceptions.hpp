#pragma once

#include <string>
#include <string_view>

#include "platform/errors/exceptions.hpp"
#include "shared/infrastructure/exceptions/error.hpp"

namespace Brastoke::Shared::Infrastructure::Exceptions {

/// A failure carrying an `Error`. Its own message is the generic "Exception of type '...' was
/// thrown."; the texts that matter are the error's details.
class ExceptionBase : public Platform::Exception {
 public:
  const Exceptions::Error& Error() const noexcept { return error_; }

 protected:
  ExceptionBase(std::string_view typeName, Exceptions::Error error);

 private:
  Exceptions::Error error_;
};

/// An invalid request or a broken business rule; its error carries code 1000 by convention.
class BusinessException final : public ExceptionBase {
 public:
  static constexpr std::string_view kTypeName = "Brastoke.Shared.Infrastructure.Exceptions.BusinessException";

  explicit BusinessException(Exceptions::Error error) : ExceptionBase(kTypeName, std::move(error)) {}
  std::string_view TypeName() const noexcept override { return kTypeName; }
};

/// Throws a BusinessException of code 1000 (an invalid request) carrying `details`.
[[noreturn]] void ThrowInvalidRequest(std::vector<ErrorDetail> details);

/// A technical failure: error code 9999 with one detail holding the given text.
class TechnicalException : public ExceptionBase {
 public:
  static constexpr std::string_view kTypeName =
      "Brastoke.Shared.Infrastructure.Exceptions.TechnicalException";

  explicit TechnicalException(std::string message);
  std::string_view TypeName() const noexcept override { return kTypeName; }
};

}  // namespace Brastoke::Shared::Infrastructure::Exceptions

#pragma once

#include "platform/errors/exceptions.hpp"

namespace Platform::Http {

/// Reading from or writing to a connection failed.
class IOException : public Exception {
 public:
  using Exception::Exception;
  std::string_view TypeName() const noexcept override { return "IOException"; }
};

/// A request the server refuses, with the status to answer (400 unless said otherwise): a body over the
/// size limit (413), a malformed body framing, or a binding failure raised in the development environment.
class BadHttpRequestException : public IOException {
 public:
  explicit BadHttpRequestException(const std::string& message, unsigned statusCode = 400)
      : IOException(message), statusCode_(statusCode) {}
  std::string_view TypeName() const noexcept override { return "BadHttpRequestException"; }
  unsigned StatusCode() const noexcept { return statusCode_; }

 private:
  unsigned statusCode_;
};

/// The operation was cancelled before it completed.
class OperationCanceledException : public Exception {
 public:
  using Exception::Exception;
  std::string_view TypeName() const noexcept override { return "OperationCanceledException"; }
};

/// The connection of the request was lost or closed by the server (time-out, shut-down) while the request
/// still needed it; the request's abort signal has fired.
class ConnectionAbortedException : public OperationCanceledException {
 public:
  using OperationCanceledException::OperationCanceledException;
  std::string_view TypeName() const noexcept override { return "ConnectionAbortedException"; }
};

}  // namespace Platform::Http

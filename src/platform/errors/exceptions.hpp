#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform {

/// Base of the named failures. `TypeName` is the name a report shows in front of the message
/// ("FormatException: ..."), so that callers and logs can tell the kinds apart.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string_view TypeName() const noexcept { return "Exception"; }
};

#define PLATFORM_DEFINE_EXCEPTION(Name, Base)                                   \
  class Name : public Base {                                                    \
   public:                                                                      \
    using Base::Base;                                                           \
    std::string_view TypeName() const noexcept override { return #Name; }       \
  }

PLATFORM_DEFINE_EXCEPTION(ArgumentException, Exception);
PLATFORM_DEFINE_EXCEPTION(ArgumentNullException, ArgumentException);
PLATFORM_DEFINE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException);
PLATFORM_DEFINE_EXCEPTION(InvalidOperationException, Exception);
PLATFORM_DEFINE_EXCEPTION(FormatException, Exception);
PLATFORM_DEFINE_EXCEPTION(OverflowException, Exception);
PLATFORM_DEFINE_EXCEPTION(KeyNotFoundException, Exception);
PLATFORM_DEFINE_EXCEPTION(NotSupportedException, Exception);
PLATFORM_DEFINE_EXCEPTION(TimeoutException, Exception);
PLATFORM_DEFINE_EXCEPTION(InvalidCastException, Exception);

#undef PLATFORM_DEFINE_EXCEPTION

/// "TypeName: message" for a named failure, "std::exception: message" for any other.
std::string DescribeException(const std::exception& error);

}  // namespace Platform

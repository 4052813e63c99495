#pragma once

#include <boost/asio/awaitable.hpp>

namespace Brastoke::Shared::Infrastructure::Handlers {

/// The one operation through which a route runs a command. The handler owns the command it is given,
/// so that its mapping can move the command's members into the domain objects.
template <typename Command, typename Response>
class ICommandHandler {
 public:
  virtual ~ICommandHandler() = default;
  virtual boost::asio::awaitable<Response> HandleAsync(Command command) = 0;
};

}  // namespace Brastoke::Shared::Infrastructure::Handlers

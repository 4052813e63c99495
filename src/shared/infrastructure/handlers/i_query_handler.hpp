#pragma once

#include <boost/asio/awaitable.hpp>

namespace Brastoke::Shared::Infrastructure::Handlers {

/// The one operation through which a route runs a query.
template <typename Query, typename Response>
class IQueryHandler {
 public:
  virtual ~IQueryHandler() = default;
  virtual boost::asio::awaitable<Response> HandleAsync(Query query) = 0;
};

}  // namespace Brastoke::Shared::Infrastructure::Handlers

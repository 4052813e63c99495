#pragma once

#include <utility>

#include "platform/logging/logger.hpp"

namespace Brastoke::Application {

/// What every handler holds: the service it calls once per request and its logger (of the handler's
/// own category). `Contract` is the handler's ICommandHandler or IQueryHandler.
template <typename Contract, typename Service>
class ServiceHandler : public Contract {
 public:
  ServiceHandler(Service& service, Platform::Logging::Logger logger)
      : service_(service), logger_(std::move(logger)) {}

 protected:
  Service& service_;
  Platform::Logging::Logger logger_;
};

}  // namespace Brastoke::Application

#pragma once

#include "host/apis/api_endpoint.hpp"

namespace Brastoke::Api::Apis {

class EntityDefinitionApi {
 public:
  /// The routes of "api/v1/entity-definition": create (201), update and get by a query body.
  static Platform::Http::RouteGroup MapEntityDefinitionApiV1(Platform::Http::Router& router,
                                                             const ApiContext& api,
                                                             bool requireAuthorization);
};

}  // namespace Brastoke::Api::Apis

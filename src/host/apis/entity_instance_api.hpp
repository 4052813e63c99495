#pragma once

#include "host/apis/api_endpoint.hpp"

namespace Brastoke::Api::Apis {

class EntityInstanceApi {
 public:
  /// The routes of "api/v1/{slug}": create and update (both 201), get by the query-string "masterDataId" and
  /// optional "versionId" (201), get by a query body, and export, which no handler serves (500 once the body
  /// binds).
  static Platform::Http::RouteGroup MapMasterDataApiV1(Platform::Http::Router& router, const ApiContext& api,
                                                       bool requireAuthorization);
};

}  // namespace Brastoke::Api::Apis

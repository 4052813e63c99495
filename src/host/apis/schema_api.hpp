#pragma once

#include "host/apis/api_endpoint.hpp"

namespace Brastoke::Api::Apis {

class SchemaApi {
 public:
  /// The routes of "api/v1/schema": create (201), update, get by the query-string "schemaId" (the last path
  /// segment is not read) and get by a query body.
  static Platform::Http::RouteGroup MapSchemaApiV1(Platform::Http::Router& router, const ApiContext& api,
                                                   bool requireAuthorization);
};

}  // namespace Brastoke::Api::Apis

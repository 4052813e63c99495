#pragma once

#include "domains/repositories/i_entity_definition_repository.hpp"
#include "host/apis/documentation_settings.hpp"
#include "host/app_services.hpp"
#include "platform/config/configuration.hpp"
#include "platform/http/router.hpp"
#include "platform/openapi/open_api_document.hpp"

namespace Brastoke::Api::Apis {

/// The OpenAPI description of the service's API, served at GET "/doc".
class DocApi {
 public:
  /// Maps GET "/doc" (no authorization): the document for the entity definitions stored at each request,
  /// read through the entity-definition service of a scope made with the request's logger, with the
  /// deployment texts of `configuration` as they are then; 200, "application/json". A failed read
  /// escapes to the server (500). `services` and `configuration` must outlive the router.
  static Platform::Http::EndpointBuilder DocApiV1(Platform::Http::Router& routes,
                                                  VeltraneApi::AppServices& services,
                                                  const Platform::Config::Configuration& configuration);

  /// The document for these entity definitions, in their order: the information block, the security
  /// schemes, the schema and entity-definition operations, then three instance operations per definition.
  /// Throws `ArgumentException` when two definitions share a slug (the store keeps slugs unique).
  static Platform::OpenApi::Document BuildDocument(
      const Domains::Repositories::StoredEntityDefinitions& definitions,
      const DocumentationSettings& settings);
};

}  // namespace Brastoke::Api::Apis

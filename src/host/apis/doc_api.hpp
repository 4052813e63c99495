#pragma once

#include "domains/repositories/i_entity_definition_repository.hpp"
#include "host/apis/documentation_settings.hpp"
#include "platform/openapi/open_api_document.hpp"

namespace Brastoke::Api::Apis {

/// The OpenAPI description of the service's API, served at GET "/doc".
class DocApi {
 public:
  /// The document for these entity definitions, in their order: the information block, the security
  /// schemes, the schema and entity-definition operations, then three instance operations per definition.
  /// Throws `ArgumentException` when two definitions share a slug (the store keeps slugs unique).
  static Platform::OpenApi::Document BuildDocument(const Domains::Repositories::StoredEntityDefinitions& definitions,
                                                  const DocumentationSettings& settings);
};

}  // namespace Brastoke::Api::Apis

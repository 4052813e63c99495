#pragma once

#include <memory>
#include <vector>

#include "domains/entities/entity_definition.hpp"
#include "host/apis/documentation_settings.hpp"
#include "platform/openapi/open_api_document.hpp"

namespace Brastoke::Api::Apis {

/// The OpenAPI description of the service's API, served at GET "/doc".
class DocApi {
 public:
  /// The document for these entity definitions, in their order: the information block, the security
  /// schemes, the schema and entity-definition operations, then three instance operations per definition.
  /// Throws `ArgumentException` when two definitions share a slug (the store keeps slugs unique).
  static Platform::OpenApi::Document BuildDocument(
      const std::vector<std::shared_ptr<const Domains::Entities::EntityDefinition>>& definitions,
      const DocumentationSettings& settings);
};

}  // namespace Brastoke::Api::Apis

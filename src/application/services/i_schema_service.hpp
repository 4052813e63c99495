#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <vector>

#include "domains/repositories/i_schema_repository.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/domains/entities/get.hpp"

namespace Brastoke::Application::Services {

/// Schemas: prepared from their documents and checked before they are stored, and filtered reads.
class ISchemaService {
 public:
  virtual ~ISchemaService() = default;

  /// Completes each schema in place (a new id when it has none, version and definition id from its
  /// document), checks the batch and stores it. Throws BusinessException (code 1000) for broken rules.
  virtual boost::asio::awaitable<void> CreateSchemasAsync(const Domains::Repositories::Schemas& schemas) = 0;
  /// As create, without assigning ids: the ids select the stored schemas to rewrite.
  virtual boost::asio::awaitable<void> UpdateSchemasAsync(const Domains::Repositories::Schemas& schemas) = 0;
  /// The schemas the request selects (none: all), from the main database or the replica. Filter and
  /// sort fields: "id", "definitionId".
  virtual boost::asio::awaitable<Domains::Repositories::StoredSchemas> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, bool useMainDatabase) = 0;
  /// The schemas whose id is one of `ids`; ids that match nothing are absent.
  virtual boost::asio::awaitable<Domains::Repositories::StoredSchemas> GetByIdsAsync(std::vector<Platform::Uuid> ids,
                                                                                     bool useMainDatabase) = 0;
};

}  // namespace Brastoke::Application::Services

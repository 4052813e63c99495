#pragma once

#include <string_view>
#include <vector>

#include "application/services/i_schema_service.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Application::Services {

class SchemaService : public ISchemaService {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Application.Services.SchemaService";
  static constexpr std::string_view kDuplicateUri = "Schema with the same uri already exists.";

  SchemaService(Domains::Repositories::ISchemaRepository& schemaRepository, Platform::Logging::Logger logger);

  boost::asio::awaitable<void> CreateSchemasAsync(const Domains::Repositories::Schemas& schemas) override;
  boost::asio::awaitable<void> UpdateSchemasAsync(const Domains::Repositories::Schemas& schemas) override;
  boost::asio::awaitable<Domains::Repositories::StoredSchemas> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, bool useMainDatabase) override;
  boost::asio::awaitable<Domains::Repositories::StoredSchemas> GetByIdsAsync(std::vector<Platform::Uuid> ids,
                                                                             bool useMainDatabase) override;

  /// The rules of every written schema: its definition id is used by no other stored schema, and each
  /// of its "$ref" texts is the definition id of a stored schema. Throws one BusinessException (code
  /// 1000) carrying every broken rule of the batch, in schema order.
  boost::asio::awaitable<void> ValidateUpsertSchemaThrowExceptionAsync(const Domains::Repositories::Schemas& schemas);

 private:
  boost::asio::awaitable<bool> UriTakenAsync(const Domains::Entities::Schema& schema);
  boost::asio::awaitable<bool> ReferenceStoredAsync(const std::string& reference);

  Domains::Repositories::ISchemaRepository& schemaRepository_;
  Platform::Logging::Logger logger_;
  std::vector<Shared::Domains::Entities::FieldType> fields_;
};

}  // namespace Brastoke::Application::Services

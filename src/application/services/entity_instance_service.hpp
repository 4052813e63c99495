#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "application/services/i_entity_instance_service.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/evaluation_results.hpp"
#include "platform/logging/logger.hpp"

namespace Brastoke::Application::Services {

class EntityInstanceService : public IEntityInstanceService {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Application.Services.EntityInstanceService";
  /// Expansion modes of PopulateReferencesDataAsync.
  static constexpr int kExpandForRead = 2;
  static constexpr int kExpandForValidation = 3;
  /// References are expanded at most this many levels deep; deeper fails the call.
  static constexpr std::size_t kMaxExpansionDepth = 32;

  EntityInstanceService(Domains::Repositories::IEntityInstanceRepository& entityInstanceRepository,
                        Cache::EntityDefinitionCache& entityDefinitionCache, Cache::SchemaCache& schemaCache,
                        Platform::Logging::Logger logger);

  boost::asio::awaitable<Domains::Repositories::EntityInstances> CreateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) override;
  boost::asio::awaitable<Domains::Repositories::EntityInstances> UpdateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) override;
  boost::asio::awaitable<Domains::Repositories::EntityInstances> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, std::string slug) override;

  /// Binds the request's fields: the definition's filters (their columns and types from the keys with
  /// the same path), then "id" and "version".
  void SetFiltersType(Shared::Domains::Entities::Get<Platform::Uuid>& request,
                      const Domains::Entities::EntityDefinition& definition) const;

  /// Evaluates each payload (references expanded, every schema reached through "$ref" registered)
  /// against its definition's schema; throws one BusinessException (code 1000) with the messages of
  /// every invalid payload. Each payload is the same afterwards.
  boost::asio::awaitable<void> ValidateUpsertEntityInstancesThrowExceptionAsync(
      const Domains::Repositories::EntityInstances& instances);

  /// Replaces each reference object of the payload by the referenced instance: its payload in mode
  /// kExpandForValidation, an object of its "id", "version" and "payload" in any other mode.
  boost::asio::awaitable<void> PopulateReferencesDataAsync(Domains::Entities::EntityInstance& instance, int mode);

  /// The lines of the failing leaves of `result`: "Path: ..., Location: ... : Key: ..., Error: ...".
  static std::vector<std::string> GetErrorsDetail(const JsonSchema::EvaluationResults& result);

 private:
  /// The instances, by (id, version), whose references are being expanded, outermost first.
  using ExpansionPath = std::vector<std::pair<Platform::Uuid, Platform::Uuid>>;

  struct Grouped;

  boost::asio::awaitable<Grouped> GroupByDefinitionAsync(const Domains::Repositories::EntityInstances& instances);
  boost::asio::awaitable<Domains::Repositories::EntityInstances> GetAsync(
      std::optional<Shared::Domains::Entities::Get<Platform::Uuid>> request, std::string slug, ExpansionPath& path);
  boost::asio::awaitable<void> PopulateReferencesDataAsync(Domains::Entities::EntityInstance& instance, int mode,
                                                           ExpansionPath& path);
  boost::asio::awaitable<void> RecursiveRegisterRefsAsync(JsonSchema::EvaluationOptions& options,
                                                          const Platform::Json::Value& document,
                                                          std::unordered_set<std::string>& registered);
  boost::asio::awaitable<std::vector<std::string>> ValidateAsync(Domains::Entities::EntityInstance& instance);

  Domains::Repositories::IEntityInstanceRepository& entityInstanceRepository_;
  Cache::EntityDefinitionCache& entityDefinitionCache_;
  Cache::SchemaCache& schemaCache_;
  Platform::Logging::Logger logger_;
  std::vector<Shared::Domains::Entities::FieldType> fields_;
};

}  // namespace Brastoke::Application::Services

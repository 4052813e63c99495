#pragma once

#include <boost/container/static_vector.hpp>
#include <optional>
#include <string>

#include "application/cache/entity_definition_cache.hpp"
#include "application/cache/schema_cache.hpp"
#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_command_validator.hpp"
#include "application/entity_definition/commands/create_entity_definitions/create_entity_definitions_handler.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_command_validator.hpp"
#include "application/entity_definition/commands/update_entities_definition/update_entity_definitions_handler.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_handler.hpp"
#include "application/entity_definition/queries/get_entity_definitions/get_entity_definitions_query_validator.hpp"
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_handler.hpp"
#include "application/entity_instance/commands/create_entity_instances/create_entity_instances_command_validator.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command_handler.hpp"
#include "application/entity_instance/commands/update_entity_instances/update_entity_instances_command_validator.hpp"
#include "application/entity_instance/queries/get_entity_instances/get_entity_instances_query_handler.hpp"
#include "application/schema/commands/create_schemas/create_schemas_command_validator.hpp"
#include "application/schema/commands/create_schemas/create_schemas_handler.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command_handler.hpp"
#include "application/schema/commands/update_schemas/update_schemas_command_validator.hpp"
#include "application/schema/queries/get_schemas/get_schemas_handler.hpp"
#include "application/schema/queries/get_schemas/get_schemas_query_validator.hpp"
#include "application/services/entity_definition_service.hpp"
#include "application/services/entity_instance_service.hpp"
#include "application/services/schema_service.hpp"
#include "domains/repositories/i_entity_definition_repository.hpp"
#include "domains/repositories/i_entity_instance_repository.hpp"
#include "domains/repositories/i_schema_repository.hpp"
#include "host/made_on_first_use.hpp"
#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/config/configuration.hpp"
#include "platform/http/io_contexts.hpp"
#include "platform/logging/logger.hpp"
#include "platform/pg/pool_meter.hpp"
#include "platform/validation/abstract_validator.hpp"
#include "shared/infrastructure/database/db_context.hpp"
#include "shared/infrastructure/handlers/i_command_handler.hpp"
#include "shared/infrastructure/handlers/i_query_handler.hpp"

namespace VeltraneApi {

namespace Cache = Brastoke::Application::Cache;
namespace Handlers = Brastoke::Shared::Infrastructure::Handlers;
namespace Schemas = Brastoke::Application::Schema;
namespace Definitions = Brastoke::Application::EntityDefinition;
namespace Instances = Brastoke::Application::EntityInstance;

/// What the whole process shares, built before anything else of the web host and destroyed after it: the
/// I/O contexts whose threads the HTTP server runs, the database contexts whose connections serve on them
/// and the two caches. Members are destroyed in reverse order of declaration: the caches first, the I/O
/// contexts last.
class AppServices {
 public:
  /// Cache entries are loaded again this long after they were stored.
  static constexpr std::chrono::seconds kCacheExpiration{60};

  /// Reads the connection strings from `configuration`; nothing connects until a request needs a database.
  /// The pools made later are published through `poolMeter`, which must outlive this object.
  AppServices(const Platform::Config::Configuration& configuration, Platform::Pg::PoolMeter& poolMeter);
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  Platform::Http::IoContexts& IoContexts() { return ioContexts_; }

  /// Made on first use: its connection string is parsed then (`ArgumentException` for a bad key, raised to
  /// that caller), and its pool joins the meter.
  Brastoke::Shared::Infrastructure::Database::MasterDbContext& MasterDbContext();
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext& ReplicaDbContext();

  /// Made on first use. Each load opens a scope of its own, released when the load ends however it ends,
  /// and reads the main database.
  Cache::SchemaCache& SchemaCache();
  Cache::EntityDefinitionCache& EntityDefinitionCache();

 private:
  Platform::Http::IoContexts ioContexts_;
  Platform::Pg::PoolMeter& poolMeter_;
  std::string mainConnectionString_;
  std::string replicaConnectionString_;
  MadeOnFirstUse<Brastoke::Shared::Infrastructure::Database::MasterDbContext> masterDbContext_;
  MadeOnFirstUse<Brastoke::Shared::Infrastructure::Database::ReplicaDbContext> replicaDbContext_;
  MadeOnFirstUse<Cache::SchemaCache> schemaCache_;
  MadeOnFirstUse<Cache::EntityDefinitionCache> entityDefinitionCache_;
};

/// The objects of one unit of work (one request, one cache load), each made on first use from the
/// process-wide objects and the scope's logger, and destroyed with the scope, the latest made first. A scope
/// serves one flow at a time. There is no handler of the export query: its route has nothing to ask for.
class RequestScope {
 public:
  /// `logger` carries the logging scope (a request's correlation id) that everything made here logs with.
  RequestScope(AppServices& services, Platform::Logging::Logger logger);
  ~RequestScope();
  RequestScope(const RequestScope&) = delete;
  RequestScope& operator=(const RequestScope&) = delete;

  const Platform::Logging::Logger& Logger() const { return logger_; }

  Brastoke::Domains::Repositories::ISchemaRepository& SchemaRepository();
  Brastoke::Domains::Repositories::IEntityDefinitionRepository& EntityDefinitionRepository();
  Brastoke::Domains::Repositories::IEntityInstanceRepository& EntityInstanceRepository();

  Brastoke::Application::Services::ISchemaService& SchemaService();
  Brastoke::Application::Services::IEntityDefinitionService& EntityDefinitionService();
  Brastoke::Application::Services::IEntityInstanceService& EntityInstanceService();

  Handlers::ICommandHandler<Schemas::Commands::CreateSchemas::CreateSchemasCommand,
                            Schemas::Commands::CreateSchemas::CreateSchemasResponse>&
  CreateSchemasHandler();
  Handlers::ICommandHandler<Schemas::Commands::UpdateSchemas::UpdateSchemasCommand,
                            Schemas::Commands::UpdateSchemas::UpdateSchemasResponse>&
  UpdateSchemasCommandHandler();
  Handlers::IQueryHandler<Schemas::Queries::GetSchemas::GetSchemasQuery,
                          Schemas::Queries::GetSchemas::GetSchemasResponse>&
  GetSchemasHandler();
  Handlers::ICommandHandler<Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand,
                            Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse>&
  CreateEntityDefinitionsHandler();
  Handlers::ICommandHandler<Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand,
                            Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse>&
  UpdateEntityDefinitionsHandler();
  Handlers::IQueryHandler<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery,
                          Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse>&
  GetEntityDefinitionsHandler();
  Handlers::ICommandHandler<Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand,
                            Instances::Commands::CreateEntityInstances::CreateEntityInstancesResponse>&
  CreateEntityInstancesCommandHandler();
  Handlers::ICommandHandler<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand,
                            Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse>&
  UpdateEntityInstancesCommandHandler();
  Handlers::IQueryHandler<Instances::Queries::GetEntityInstances::GetEntityInstancesQuery,
                          Instances::Queries::GetEntityInstances::GetEntityInstancesResponse>&
  GetEntityInstancesQueryHandler();

  Platform::Validation::IValidator<Schemas::Commands::CreateSchemas::CreateSchemasCommand>&
  CreateSchemasCommandValidator();
  Platform::Validation::IValidator<Schemas::Commands::UpdateSchemas::UpdateSchemasCommand>&
  UpdateSchemasCommandValidator();
  Platform::Validation::IValidator<Schemas::Queries::GetSchemas::GetSchemasQuery>& GetSchemasQueryValidator();
  Platform::Validation::IValidator<
      Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand>&
  CreateEntityDefinitionsCommandValidator();
  Platform::Validation::IValidator<
      Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand>&
  UpdateEntityDefinitionsCommandValidator();
  Platform::Validation::IValidator<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery>&
  GetEntityDefinitionsQueryValidator();
  Platform::Validation::IValidator<Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand>&
  CreateEntityInstancesCommandValidator();
  Platform::Validation::IValidator<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand>&
  UpdateEntityInstancesCommandValidator();

 private:
  using Destroy = void (*)(void* member);
  struct Made {
    Destroy destroy;
    void* member;
  };
  static constexpr std::size_t kMemberCount = 23;

  /// Makes `member` from `arguments` in place and records it for the destructor.
  template <typename T, typename... Arguments>
  T& Emplace(std::optional<T>& member, Arguments&&... arguments) {
    member.emplace(std::forward<Arguments>(arguments)...);
    made_.push_back({[](void* made) { static_cast<std::optional<T>*>(made)->reset(); }, &member});
    return *member;
  }
  /// A logger of the category of the type that `member` holds, in the scope's logging scope.
  template <typename T>
  Platform::Logging::Logger LoggerFor(const std::optional<T>&) const {
    return logger_.ForContext(T::kCategory);
  }
  /// `member`, made on first use over what `dependency` gives and a logger of its own category.
  template <typename T, typename Dependency>
  T& Once(std::optional<T>& member, Dependency& (RequestScope::*dependency)()) {
    return member ? *member : Emplace(member, (this->*dependency)(), LoggerFor(member));
  }
  template <typename T>
  T& Once(std::optional<T>& member) {
    return member ? *member : Emplace(member);
  }

  AppServices& services_;
  Platform::Logging::Logger logger_;
  boost::container::static_vector<Made, kMemberCount> made_;

  std::optional<Brastoke::Infrastructure::Repositories::SchemaRepository> schemaRepository_;
  std::optional<Brastoke::Infrastructure::Repositories::EntityDefinitionRepository>
      entityDefinitionRepository_;
  std::optional<Brastoke::Infrastructure::Repositories::EntityInstanceRepository> entityInstanceRepository_;

  std::optional<Brastoke::Application::Services::SchemaService> schemaService_;
  std::optional<Brastoke::Application::Services::EntityDefinitionService> entityDefinitionService_;
  std::optional<Brastoke::Application::Services::EntityInstanceService> entityInstanceService_;

  std::optional<Schemas::Commands::CreateSchemas::CreateSchemasHandler> createSchemasHandler_;
  std::optional<Schemas::Commands::UpdateSchemas::UpdateSchemasCommandHandler> updateSchemasCommandHandler_;
  std::optional<Schemas::Queries::GetSchemas::GetSchemasHandler> getSchemasHandler_;
  std::optional<Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsHandler>
      createEntityDefinitionsHandler_;
  std::optional<Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsHandler>
      updateEntityDefinitionsHandler_;
  std::optional<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsHandler>
      getEntityDefinitionsHandler_;
  std::optional<Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommandHandler>
      createEntityInstancesCommandHandler_;
  std::optional<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommandHandler>
      updateEntityInstancesCommandHandler_;
  std::optional<Instances::Queries::GetEntityInstances::GetEntityInstancesQueryHandler>
      getEntityInstancesQueryHandler_;

  std::optional<Schemas::Commands::CreateSchemas::CreateSchemasCommandValidator>
      createSchemasCommandValidator_;
  std::optional<Schemas::Commands::UpdateSchemas::UpdateSchemasCommandValidator>
      updateSchemasCommandValidator_;
  std::optional<Schemas::Queries::GetSchemas::GetSchemasQueryValidator> getSchemasQueryValidator_;
  std::optional<Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommandValidator>
      createEntityDefinitionsCommandValidator_;
  std::optional<Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommandValidator>
      updateEntityDefinitionsCommandValidator_;
  std::optional<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQueryValidator>
      getEntityDefinitionsQueryValidator_;
  std::optional<Brastoke::Application::MasterDatas::Commands::CreateEntityInstances::
                    CreateEntityInstancesCommandValidator>
      createEntityInstancesCommandValidator_;
  std::optional<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommandValidator>
      updateEntityInstancesCommandValidator_;
};

}  // namespace VeltraneApi

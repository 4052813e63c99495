/*
 * Builds the process-wide objects and the objects of one unit of work, each on first use.
 * AppServices makes the database contexts and the caches; RequestScope makes repositories,
 * services, handlers and validators on top of them. Asking for a handler pulls in its service,
 * then the repositories below it. The caches close the circle: their loads open a RequestScope of
 * their own, whose services read through the repositories.
 */
#include "host/app_services.hpp"

namespace VeltraneApi {
namespace {

namespace Database = Brastoke::Shared::Infrastructure::Database;
namespace Repositories = Brastoke::Infrastructure::Repositories;
namespace Services = Brastoke::Application::Services;
namespace Entities = Brastoke::Shared::Domains::Entities;

constexpr std::string_view kMasterDbContextCategory =
    "Brastoke.Shared.Infrastructure.Database.MasterDbContext";
constexpr std::string_view kReplicaDbContextCategory =
    "Brastoke.Shared.Infrastructure.Database.ReplicaDbContext";

template <typename Context>
std::unique_ptr<Context> MakeDbContext(const std::string& connectionString, std::string_view category,
                                       Platform::Pg::PoolMeter& poolMeter) {
  auto context = std::make_unique<Context>(connectionString, Platform::Logging::Logger(category));
  // The pool joins the meter only once the context exists, so a constructor that throws leaves the
  // meter untouched.
  poolMeter.Add(context->DataSource());
  return context;
}

// The loads of the caches: each in a scope of its own, which ends with the load, failed or not.
boost::asio::awaitable<std::vector<Cache::SchemaCache::Object>> LoadSchemasAsync(AppServices& services,
                                                                                 Entities::Filter filter) {
  // The scope gets a fresh logger rather than that of the request that caused the load, so its log
  // lines carry no request's logging scope.
  RequestScope scope(services, Platform::Logging::Logger());
  // The await has to stay inside this coroutine: the service belongs to the scope, which must live
  // until the result has arrived.
  co_return co_await scope.SchemaService().GetAsync(Entities::Get<Platform::Uuid>(std::move(filter)), true);
}

boost::asio::awaitable<std::vector<Cache::EntityDefinitionCache::Object>> LoadEntityDefinitionsAsync(
    AppServices& services, Entities::Filter filter) {
  RequestScope scope(services, Platform::Logging::Logger());
  // This service works on repositories and the scope's schema service, not on the caches. If it
  // read from EntityDefinitionCache, a load would depend on the cache it is filling.
  co_return co_await scope.EntityDefinitionService().GetAsync(
      Entities::Get<Platform::Uuid>(std::move(filter)));
}

}  // namespace

// Both connection strings are copied here, so contexts made later use the values as they were at
// construction. The meter is kept by reference.
AppServices::AppServices(const Platform::Config::Configuration& configuration,
                         Platform::Pg::PoolMeter& poolMeter)
    : poolMeter_(poolMeter),
      mainConnectionString_(Database::MainConnectionString(configuration)),
      replicaConnectionString_(Database::ReplicaConnectionString(configuration)) {}

Database::MasterDbContext& AppServices::MasterDbContext() {
  return masterDbContext_.Get([this] {
    return MakeDbContext<Database::MasterDbContext>(mainConnectionString_, kMasterDbContextCategory,
                                                    poolMeter_);
  });
}

Database::ReplicaDbContext& AppServices::ReplicaDbContext() {
  // The replica context has its own connection string and logging category but reports to the same
  // meter as the main one.
  return replicaDbContext_.Get([this] {
    return MakeDbContext<Database::ReplicaDbContext>(replicaConnectionString_, kReplicaDbContextCategory,
                                                     poolMeter_);
  });
}

Cache::SchemaCache& AppServices::SchemaCache() {
  return schemaCache_.Get([this] {
    return std::make_unique<Cache::SchemaCache>(
        [this](Entities::Filter filter) { return LoadSchemasAsync(*this, std::move(filter)); },
        kCacheExpiration);
  });
}

Cache::EntityDefinitionCache& AppServices::EntityDefinitionCache() {
  return entityDefinitionCache_.Get([this] {
    return std::make_unique<Cache::EntityDefinitionCache>(
        [this](Entities::Filter filter) { return LoadEntityDefinitionsAsync(*this, std::move(filter)); },
        kCacheExpiration);
  });
}

// Makes nothing but the scope itself, so a request pays only for what it asks for. The services
// are held by reference and must outlive the scope.
RequestScope::RequestScope(AppServices& services, Platform::Logging::Logger logger)
    : services_(services), logger_(std::move(logger)) {}

RequestScope::~RequestScope() {
  // Entries were recorded as their objects were completed, so walking from the back destroys users
  // before what they use. After a create-schemas request without validation the list reads
  // repository, service, handler, and they go in the opposite order. The optionals are empty
  // afterwards, so the implicit destruction of the members finds nothing left.
  while (!made_.empty()) {
    made_.back().destroy(made_.back().member);
    made_.pop_back();
  }
}

// The first call needs both contexts, so it makes the replica context too, even for a scope that
// reads only the main database. LoggerFor takes the still empty optional just for its type. If
// construction throws, the optional stays empty and nothing is recorded.
Brastoke::Domains::Repositories::ISchemaRepository& RequestScope::SchemaRepository() {
  return schemaRepository_ ? *schemaRepository_
                           : Emplace(schemaRepository_, services_.MasterDbContext(),
                                     services_.ReplicaDbContext(), LoggerFor(schemaRepository_));
}

Brastoke::Domains::Repositories::IEntityDefinitionRepository& RequestScope::EntityDefinitionRepository() {
  return entityDefinitionRepository_
             ? *entityDefinitionRepository_
             : Emplace(entityDefinitionRepository_, services_.MasterDbContext(), services_.ReplicaDbContext(),
                       LoggerFor(entityDefinitionRepository_));
}

Brastoke::Domains::Repositories::IEntityInstanceRepository& RequestScope::EntityInstanceRepository() {
  return entityInstanceRepository_
             ? *entityInstanceRepository_
             : Emplace(entityInstanceRepository_, services_.MasterDbContext(), services_.ReplicaDbContext(),
                       LoggerFor(entityInstanceRepository_));
}

// Once covers objects with exactly one dependency and a logger; it calls the given accessor first,
// so the repository is recorded ahead of the service.
Services::ISchemaService& RequestScope::SchemaService() {
  return Once(schemaService_, &RequestScope::SchemaRepository);
}

Services::IEntityDefinitionService& RequestScope::EntityDefinitionService() {
  // Two dependencies do not fit Once, hence the direct Emplace. The compiler may evaluate the two
  // accessors in either order, but both finish before the service is recorded, which is all the
  // destructor relies on.
  return entityDefinitionService_ ? *entityDefinitionService_
                                  : Emplace(entityDefinitionService_, EntityDefinitionRepository(),
                                            SchemaService(), LoggerFor(entityDefinitionService_));
}

Services::IEntityInstanceService& RequestScope::EntityInstanceService() {
  return entityInstanceService_
             ? *entityInstanceService_
             : Emplace(entityInstanceService_, EntityInstanceRepository(), services_.EntityDefinitionCache(),
                       services_.SchemaCache(), LoggerFor(entityInstanceService_));
}

Handlers::ICommandHandler<Schemas::Commands::CreateSchemas::CreateSchemasCommand,
                          Schemas::Commands::CreateSchemas::CreateSchemasResponse>&
RequestScope::CreateSchemasHandler() {
  return Once(createSchemasHandler_, &RequestScope::SchemaService);
}

Handlers::ICommandHandler<Schemas::Commands::UpdateSchemas::UpdateSchemasCommand,
                          Schemas::Commands::UpdateSchemas::UpdateSchemasResponse>&
RequestScope::UpdateSchemasCommandHandler() {
  return Once(updateSchemasCommandHandler_, &RequestScope::SchemaService);
}

// Serves both the lookup by identifier and the query by body.
Handlers::IQueryHandler<Schemas::Queries::GetSchemas::GetSchemasQuery,
                        Schemas::Queries::GetSchemas::GetSchemasResponse>&
RequestScope::GetSchemasHandler() {
  return Once(getSchemasHandler_, &RequestScope::SchemaService);
}

Handlers::ICommandHandler<Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand,
                          Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse>&
RequestScope::CreateEntityDefinitionsHandler() {
  return Once(createEntityDefinitionsHandler_, &RequestScope::EntityDefinitionService);
}

Handlers::ICommandHandler<Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand,
                          Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse>&
RequestScope::UpdateEntityDefinitionsHandler() {
  return Once(updateEntityDefinitionsHandler_, &RequestScope::EntityDefinitionService);
}

// The deepest chain within a scope: two repositories, the schema service, the definition service
// and this handler make five records.
Handlers::IQueryHandler<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery,
                        Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse>&
RequestScope::GetEntityDefinitionsHandler() {
  return Once(getEntityDefinitionsHandler_, &RequestScope::EntityDefinitionService);
}

Handlers::ICommandHandler<Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand,
                          Instances::Commands::CreateEntityInstances::CreateEntityInstancesResponse>&
RequestScope::CreateEntityInstancesCommandHandler() {
  return Once(createEntityInstancesCommandHandler_, &RequestScope::EntityInstanceService);
}

Handlers::ICommandHandler<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand,
                          Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse>&
RequestScope::UpdateEntityInstancesCommandHandler() {
  return Once(updateEntityInstancesCommandHandler_, &RequestScope::EntityInstanceService);
}

// Serves the query-string lookup as well as the body route.
Handlers::IQueryHandler<Instances::Queries::GetEntityInstances::GetEntityInstancesQuery,
                        Instances::Queries::GetEntityInstances::GetEntityInstancesResponse>&
RequestScope::GetEntityInstancesQueryHandler() {
  return Once(getEntityInstancesQueryHandler_, &RequestScope::EntityInstanceService);
}

// Validators take neither a dependency nor a logger, so making one touches no database context or
// cache.
Platform::Validation::IValidator<Schemas::Commands::CreateSchemas::CreateSchemasCommand>&
RequestScope::CreateSchemasCommandValidator() {
  return Once(createSchemasCommandValidator_);
}

Platform::Validation::IValidator<Schemas::Commands::UpdateSchemas::UpdateSchemasCommand>&
RequestScope::UpdateSchemasCommandValidator() {
  return Once(updateSchemasCommandValidator_);
}

Platform::Validation::IValidator<Schemas::Queries::GetSchemas::GetSchemasQuery>&
RequestScope::GetSchemasQueryValidator() {
  return Once(getSchemasQueryValidator_);
}

Platform::Validation::IValidator<
    Definitions::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand>&
RequestScope::CreateEntityDefinitionsCommandValidator() {
  return Once(createEntityDefinitionsCommandValidator_);
}

Platform::Validation::IValidator<
    Definitions::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand>&
RequestScope::UpdateEntityDefinitionsCommandValidator() {
  return Once(updateEntityDefinitionsCommandValidator_);
}

Platform::Validation::IValidator<Definitions::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery>&
RequestScope::GetEntityDefinitionsQueryValidator() {
  return Once(getEntityDefinitionsQueryValidator_);
}

// The concrete validator comes from the namespace Application::MasterDatas, unlike its siblings;
// callers see only the interface.
Platform::Validation::IValidator<Instances::Commands::CreateEntityInstances::CreateEntityInstancesCommand>&
RequestScope::CreateEntityInstancesCommandValidator() {
  return Once(createEntityInstancesCommandValidator_);
}

// With this one the scope has 3 repositories, 3 services, 9 handlers and 8 validators, which are
// the 23 slots of kMemberCount. Each is recorded at most once, so the list fits; a further member
// needs a larger count.
Platform::Validation::IValidator<Instances::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand>&
RequestScope::UpdateEntityInstancesCommandValidator() {
  return Once(updateEntityInstancesCommandValidator_);
}

}  // namespace VeltraneApi

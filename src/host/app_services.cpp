#include "host/app_services.hpp"

namespace VeltraneApi {
namespace {

namespace Database = Brastoke::Shared::Infrastructure::Database;
namespace Repositories = Brastoke::Infrastructure::Repositories;
namespace Services = Brastoke::Application::Services;

constexpr std::string_view kMasterDbContextCategory =
    "Brastoke.Shared.Infrastructure.Database.MasterDbContext";
constexpr std::string_view kReplicaDbContextCategory =
    "Brastoke.Shared.Infrastructure.Database.ReplicaDbContext";

template <typename Context>
std::unique_ptr<Context> MakeDbContext(boost::asio::io_context& ioContext,
                                       const std::string& connectionString, std::string_view category,
                                       Platform::Pg::PoolMeter& poolMeter) {
  auto context = std::make_unique<Context>(ioContext.get_executor(), connectionString,
                                           Platform::Logging::Logger(category));
  poolMeter.Add(context->DataSource());
  return context;
}

template <typename Repository>
Repository MakeRepository(AppServices& services, const Platform::Logging::Logger& scopeLogger) {
  return Repository(services.MasterDbContext(), services.ReplicaDbContext(),
                    scopeLogger.ForContext(Repository::kCategory));
}

}  // namespace

AppServices::AppServices(const Platform::Config::Configuration& configuration,
                         Platform::Pg::PoolMeter& poolMeter)
    : poolMeter_(poolMeter),
      mainConnectionString_(Database::MainConnectionString(configuration)),
      replicaConnectionString_(Database::ReplicaConnectionString(configuration)) {}

Database::MasterDbContext& AppServices::MasterDbContext() {
  return masterDbContext_.Get([this] {
    return MakeDbContext<Database::MasterDbContext>(ioContext_, mainConnectionString_,
                                                    kMasterDbContextCategory, poolMeter_);
  });
}

Database::ReplicaDbContext& AppServices::ReplicaDbContext() {
  return replicaDbContext_.Get([this] {
    return MakeDbContext<Database::ReplicaDbContext>(ioContext_, replicaConnectionString_,
                                                     kReplicaDbContextCategory, poolMeter_);
  });
}

RequestScope::RequestScope(AppServices& services, Platform::Logging::Logger logger)
    : services_(services), logger_(std::move(logger)) {}

RequestScope::~RequestScope() {
  while (!made_.empty()) {
    made_.back().destroy(made_.back().member);
    made_.pop_back();
  }
}

Brastoke::Domains::Repositories::ISchemaRepository& RequestScope::SchemaRepository() {
  return MakeOnce(schemaRepository_,
                  [this] { return MakeRepository<Repositories::SchemaRepository>(services_, logger_); });
}

Brastoke::Domains::Repositories::IEntityDefinitionRepository& RequestScope::EntityDefinitionRepository() {
  return MakeOnce(entityDefinitionRepository_, [this] {
    return MakeRepository<Repositories::EntityDefinitionRepository>(services_, logger_);
  });
}

Brastoke::Domains::Repositories::IEntityInstanceRepository& RequestScope::EntityInstanceRepository() {
  return MakeOnce(entityInstanceRepository_, [this] {
    return MakeRepository<Repositories::EntityInstanceRepository>(services_, logger_);
  });
}

Brastoke::Application::Services::ISchemaService& RequestScope::SchemaService() {
  return MakeOnce(schemaService_, [this] {
    return Services::SchemaService(SchemaRepository(), logger_.ForContext(Services::SchemaService::kCategory));
  });
}

Brastoke::Application::Services::IEntityDefinitionService& RequestScope::EntityDefinitionService() {
  return MakeOnce(entityDefinitionService_, [this] {
    return Services::EntityDefinitionService(EntityDefinitionRepository(), SchemaService(),
                                             logger_.ForContext(Services::EntityDefinitionService::kCategory));
  });
}

}  // namespace VeltraneApi

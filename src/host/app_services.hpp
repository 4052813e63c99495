#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/container/static_vector.hpp>
#include <optional>
#include <string>

#include "application/services/entity_definition_service.hpp"
#include "application/services/schema_service.hpp"
#include "domains/repositories/i_entity_definition_repository.hpp"
#include "domains/repositories/i_entity_instance_repository.hpp"
#include "domains/repositories/i_schema_repository.hpp"
#include "host/made_on_first_use.hpp"
#include "infrastructure/repositories/entity_definition_repository.hpp"
#include "infrastructure/repositories/entity_instance_repository.hpp"
#include "infrastructure/repositories/schema_repository.hpp"
#include "platform/config/configuration.hpp"
#include "platform/logging/logger.hpp"
#include "platform/pg/pool_meter.hpp"
#include "shared/infrastructure/database/db_context.hpp"

namespace VeltraneApi {

/// What the whole process shares, built before anything else of the web host and destroyed after it: the
/// executor whose threads the HTTP server runs, and the database contexts on it. Members are destroyed in
/// reverse order of declaration, so the executor outlives every object with work on it.
class AppServices {
 public:
  /// Reads the connection strings from `configuration`; nothing connects until a request needs a database.
  /// The pools made later are published through `poolMeter`, which must outlive this object.
  AppServices(const Platform::Config::Configuration& configuration, Platform::Pg::PoolMeter& poolMeter);
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  boost::asio::io_context& IoContext() { return ioContext_; }

  /// Made on first use: its connection string is parsed then (`ArgumentException` for a bad key, raised to
  /// that caller), and its pool joins the meter.
  Brastoke::Shared::Infrastructure::Database::MasterDbContext& MasterDbContext();
  Brastoke::Shared::Infrastructure::Database::ReplicaDbContext& ReplicaDbContext();

 private:
  boost::asio::io_context ioContext_;
  Platform::Pg::PoolMeter& poolMeter_;
  std::string mainConnectionString_;
  std::string replicaConnectionString_;
  MadeOnFirstUse<Brastoke::Shared::Infrastructure::Database::MasterDbContext> masterDbContext_;
  MadeOnFirstUse<Brastoke::Shared::Infrastructure::Database::ReplicaDbContext> replicaDbContext_;
};

/// The objects of one unit of work (one request, one cache load), each made on first use from the
/// process-wide objects and the scope's logger, and destroyed with the scope, the latest made first. A scope
/// serves one flow at a time.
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

 private:
  using Destroy = void (*)(void* member);
  struct Made {
    Destroy destroy;
    void* member;
  };
  static constexpr std::size_t kMemberCount = 5;

  /// `member`, made by `make` the first time and recorded for the destructor.
  template <typename T, typename Make>
  T& MakeOnce(std::optional<T>& member, Make&& make) {
    if (!member) {
      member.emplace(make());
      made_.push_back({[](void* made) { static_cast<std::optional<T>*>(made)->reset(); }, &member});
    }
    return *member;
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
};

}  // namespace VeltraneApi

/*
 * Declares the repository for schemas. Writes return nothing and instead update the timestamps of
 * the schemas passed in, while reads return newly built objects.
 */
#pragma once

#include "domains/repositories/i_schema_repository.hpp"
#include "infrastructure/repositories/repository_context.hpp"

namespace Brastoke::Infrastructure::Repositories {

class SchemaRepository : public Domains::Repositories::ISchemaRepository {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Infrastructure.Repositories.SchemaRepository";

  SchemaRepository(Shared::Infrastructure::Database::MasterDbContext& masterDbContext,
                   Shared::Infrastructure::Database::ReplicaDbContext& replicaDbContext,
                   Platform::Logging::Logger logger)
      : context_(masterDbContext, replicaDbContext, std::move(logger)) {}

  // The list and its schemas must stay alive until the awaitable completes, because the returned
  // rows are written back into them.
  boost::asio::awaitable<void> CreateSchemasAsync(const Domains::Repositories::Schemas& schemas) override;
  boost::asio::awaitable<void> UpdateSchemasAsync(const Domains::Repositories::Schemas& schemas) override;
  // `useMainDatabase` chooses between the main database and the replica.
  boost::asio::awaitable<Domains::Repositories::StoredSchemas> GetAsync(
      const Shared::Domains::Entities::Get<Platform::Uuid>& request, bool useMainDatabase) override;

 private:
  RepositoryContext context_;
};

}  // namespace Brastoke::Infrastructure::Repositories

/*
 * Declares the repository that writes and reads entity instances, one pair of tables per
 * definition. It keeps no state besides its context, from which each operation builds a fresh
 * batch, transactional for writes and without a transaction for reads.
 */
#pragma once

#include "domains/repositories/i_entity_instance_repository.hpp"
#include "infrastructure/repositories/repository_context.hpp"

namespace Brastoke::Infrastructure::Repositories {

class EntityInstanceRepository : public Domains::Repositories::IEntityInstanceRepository {
 public:
  static constexpr std::string_view kCategory = "Brastoke.Infrastructure.Repositories.EntityInstanceRepository";

  EntityInstanceRepository(Shared::Infrastructure::Database::MasterDbContext& masterDbContext,
                           Shared::Infrastructure::Database::ReplicaDbContext& replicaDbContext,
                           Platform::Logging::Logger logger)
      : context_(masterDbContext, replicaDbContext, std::move(logger)) {}

  // The arguments are references held by a coroutine, so the caller must keep them alive until the
  // awaitable completes. An empty list throws InvalidOperationException.
  boost::asio::awaitable<Domains::Repositories::EntityInstances> CreateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) override;
  boost::asio::awaitable<Domains::Repositories::EntityInstances> UpdateEntityInstancesAsync(
      const Domains::Repositories::EntityInstances& instances) override;
  // `definition` selects the tables and is shared by the returned instances. Pass true for
  // `useMainDatabase` when the read must see a write that the replica may not have yet.
  boost::asio::awaitable<Domains::Repositories::EntityInstances> GetAsync(
      const Shared::Domains::Entities::Get<Platform::Uuid>& request,
      const std::shared_ptr<const Domains::Entities::EntityDefinition>& definition, bool useMainDatabase) override;

  /// Appends the instance's key parameters ("@" + key column), converted to their columns' types.
  /// Throws TechnicalException for a type no key column holds, and the conversion's errors.
  static void AddParameterFilters(std::vector<Shared::Infrastructure::Database::Parameter>& parameters,
                                  const Domains::Entities::EntityInstance& instance);

 private:
  RepositoryContext context_;
};

}  // namespace Brastoke::Infrastructure::Repositories

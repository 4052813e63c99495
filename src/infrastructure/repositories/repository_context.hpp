#pragma once

#include <string_view>

#include "platform/logging/logger.hpp"
#include "shared/infrastructure/database/db_context.hpp"
#include "shared/infrastructure/database/sql.hpp"

namespace Brastoke::Infrastructure::Repositories {

/// What every repository holds: the two database contexts and its logger, from which it builds its
/// command batches.
class RepositoryContext {
 public:
  RepositoryContext(Shared::Infrastructure::Database::MasterDbContext& masterDbContext,
                    Shared::Infrastructure::Database::ReplicaDbContext& replicaDbContext,
                    Platform::Logging::Logger logger)
      : masterDbContext_(masterDbContext), replicaDbContext_(replicaDbContext), logger_(std::move(logger)) {}

  /// A transactional batch on the main database at read-committed isolation.
  Shared::Infrastructure::Database::Sql WriteBatch() const {
    return Shared::Infrastructure::Database::Sql(masterDbContext_, logger_, true,
                                                 Platform::Pg::IsolationLevel::ReadCommitted);
  }
  /// A batch without a transaction on the main database or the replica.
  Shared::Infrastructure::Database::Sql ReadBatch(bool useMainDatabase) const {
    Shared::Infrastructure::Database::DbContext& context =
        useMainDatabase ? static_cast<Shared::Infrastructure::Database::DbContext&>(masterDbContext_)
                        : replicaDbContext_;
    return Shared::Infrastructure::Database::Sql(context, logger_, false,
                                                 Platform::Pg::IsolationLevel::ReadCommitted);
  }
  const Platform::Logging::Logger& Logger() const { return logger_; }

 private:
  Shared::Infrastructure::Database::MasterDbContext& masterDbContext_;
  Shared::Infrastructure::Database::ReplicaDbContext& replicaDbContext_;
  Platform::Logging::Logger logger_;
};

/// The first element whose `Id` equals `id`, or nullptr: RETURNING rows are matched back to the
/// objects that were written.
template <typename List, typename Id>
auto FindById(const List& items, const Id& id) -> decltype(items.front().get()) {
  for (const auto& item : items) {
    if (item->Id == id) return item.get();
  }
  return nullptr;
}

/// A row visitor for RETURNING rows: each row is matched to the object it wrote (`find`, nullptr when
/// none), and what `make` builds from that object and the row is appended to `written`.
template <typename T, typename Find, typename Make>
auto CollectWritten(std::vector<std::shared_ptr<T>>& written, Find find, Make make) {
  return [&written, find = std::move(find), make = std::move(make)](Platform::Pg::DataReader& reader) {
    while (reader.Read()) {
      if (const T* given = find(reader)) written.push_back(make(*given, reader));
    }
  };
}

}  // namespace Brastoke::Infrastructure::Repositories

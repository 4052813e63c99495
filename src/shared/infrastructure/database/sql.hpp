#pragma once

#include <boost/asio/awaitable.hpp>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/logging/logger.hpp"
#include "platform/pg/connection.hpp"
#include "platform/pg/db_parameter.hpp"
#include "platform/pg/result.hpp"
#include "shared/domains/entities/i_entity.hpp"
#include "shared/infrastructure/database/db_context.hpp"
#include "shared/infrastructure/database/parameter.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

/// A batch of SQL commands run on one pooled connection, optionally in one transaction. Built with
/// chained calls, run once with `ExecuteAsync`, then read with `GetCollectionAsync`:
///
///   Sql sql(context, logger, true, Platform::Pg::IsolationLevel::ReadCommitted);
///   sql.Command("INSERT INTO schema (id, uri) VALUES (@id, @uri) RETURNING created_at")
///       .AddParameterCollectionInsertBulk([&] { return rows; })
///       .FetchCollection([&](Platform::Pg::DataReader& reader) { ... });   // row visitor
///   sql.Command("SELECT ... WHERE id = ANY(@ids)").AddParameter(...)
///       .FetchCollection([](Platform::Pg::DataReader& reader) { return entities; });  // collection
///   co_await sql.ExecuteAsync();
///   auto schemas = co_await sql.GetCollectionAsync<Schema>(0);
///
/// Placeholders are an at-sign and the longest run of letters, digits, '_' and '.', bound by that
/// whole name; values never enter the SQL text. A command's SQL may hold several statements
/// separated by ';': each row-returning statement is one result set of the command.
class Sql {
 public:
  enum class FetchType { OneRow = 0, MultipleRows = 1 };

  using EntityList = std::vector<std::shared_ptr<Domains::Entities::IEntity>>;
  /// Reads the rows of its result set and produces entities, appended to the results list.
  using CollectionReader = std::function<EntityList(Platform::Pg::DataReader&)>;
  /// Reads the rows of its result set for their side effects (RETURNING values into objects).
  using RowVisitor = std::function<void(Platform::Pg::DataReader&)>;
  using Callback = std::variant<CollectionReader, RowVisitor>;

  struct ReaderRegistration {
    FetchType Type;
    Callback Function;
  };

  struct SqlCommand {
    int Index;
    std::string Text;
    std::vector<Platform::Pg::DbParameter> Parameters;
    std::vector<ReaderRegistration> Readers;
  };

  /// The body of the general runner: work on the batch's open connection (inside its transaction
  /// when it has one).
  using Body = std::function<boost::asio::awaitable<void>(Platform::Pg::Connection&)>;

  Sql(DbContext& context, Platform::Logging::Logger logger, bool useTransaction,
      Platform::Pg::IsolationLevel isolationLevel);

  /// Starts a new command; the operations below work on it.
  Sql& Command(std::string sql);
  /// The operations below throw `ArgumentOutOfRangeException` before the first `Command`.
  Sql& AddParameter(const Parameter& parameter);
  Sql& AddParameter(Platform::Pg::DbParameter parameter);
  Sql& AddParameters(const std::vector<Parameter>& parameters);

  /// Registers a reader of the command's next result set: a callable returning a list of entities
  /// (shared pointers to `IEntity` or to a type derived from it) is a collection reader, one
  /// returning nothing a row visitor.
  template <typename F>
    requires std::invocable<F&, Platform::Pg::DataReader&>
  Sql& FetchCollection(F callback) {
    using Produced = std::invoke_result_t<F&, Platform::Pg::DataReader&>;
    if constexpr (std::is_void_v<Produced>) {
      return AddReader(RowVisitor(std::move(callback)));
    } else {
      return AddReader(CollectionReader([callback = std::move(callback)](Platform::Pg::DataReader& reader) mutable {
        auto produced = callback(reader);
        return EntityList(std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
      }));
    }
  }

  /// Repeats the command's VALUES tuple once per row: "(@a, @b, now())" with two rows becomes
  /// "(@a0,@b0,now()), (@a1,@b1,now())", each row's parameters renamed with the row number and
  /// added in order. Throws `ArgumentOutOfRangeException` when the SQL has no VALUES tuple and
  /// `InvalidOperationException` when a row lacks a parameter the tuple names; the SQL is then left
  /// unchanged.
  Sql& AddParameterCollectionInsertBulk(const std::function<std::vector<std::vector<Parameter>>()>& rows);

  /// Runs every command in order (see the class comment) and completes with the batch. Every
  /// failure rolls back the transaction, is logged at Error ("PostgresException" for a server
  /// error, else "Exception") and reaches the caller unchanged.
  boost::asio::awaitable<Sql*> ExecuteAsync();
  /// The runner with a body of the caller's own.
  boost::asio::awaitable<void> ExecuteAsync(Body body);

  /// The elements of type T of the collection at `index` of the results list (collection readers
  /// in the order they ran, across all commands). Throws `ArgumentOutOfRangeException` for an index
  /// outside the list.
  template <typename T>
  boost::asio::awaitable<std::vector<std::shared_ptr<T>>> GetCollectionAsync(int index) const {
    std::vector<std::shared_ptr<T>> items;
    for (const auto& entity : ResultAt(index)) {
      if (auto item = std::dynamic_pointer_cast<T>(entity)) items.push_back(std::move(item));
    }
    co_return items;
  }

  /// The first "VALUES (...)" tuple of the SQL, parentheses included ("" when there is none).
  static std::string GetValuesFromInsert(std::string_view sql);
  /// The tuple's comma-separated tokens, trimmed. Throws `ArgumentOutOfRangeException` for "".
  static std::vector<std::string> GetParameters(std::string_view tuple);

  const std::vector<SqlCommand>& Commands() const { return commands_; }

 private:
  Sql& AddReader(Callback callback);
  SqlCommand& Current();
  const EntityList& ResultAt(int index) const;
  boost::asio::awaitable<void> RunGuardedAsync(const Body& body);
  boost::asio::awaitable<void> CommandLoopAsync(Platform::Pg::Connection& connection);
  boost::asio::awaitable<std::vector<Platform::Pg::Result>> TimedExecuteAsync(
      Platform::Pg::Connection& connection, const std::vector<Platform::Pg::Statement>& statements, bool commit);
  void RunReaders(const SqlCommand& command, std::vector<Platform::Pg::Result> results);
  template <typename MakeText>
  void DebugLazily(MakeText makeText) const;

  DbContext& context_;
  Platform::Logging::Logger logger_;
  bool useTransaction_;
  Platform::Pg::IsolationLevel isolationLevel_;
  std::vector<SqlCommand> commands_;
  int currentIndex_ = -1;
  std::vector<EntityList> results_;
};

}  // namespace Brastoke::Shared::Infrastructure::Database

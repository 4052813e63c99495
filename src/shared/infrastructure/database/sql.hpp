#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/container/small_vector.hpp>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
#include "shared/infrastructure/database/collected.hpp"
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
///   auto found = sql.Command("SELECT ... WHERE id = ANY(@ids)").AddParameter(...)
///       .FetchCollection([](Platform::Pg::DataReader& reader) { return schemas; });  // collection
///   co_await sql.ExecuteAsync();
///   auto schemas = co_await sql.GetCollectionAsync(found);   // std::vector<std::shared_ptr<Schema>>
///
/// Placeholders are an at-sign and the longest run of letters, digits, '_' and '.', bound by that
/// whole name; values never enter the SQL text. A command's SQL may hold several statements
/// separated by ';': each row-returning statement is one result set of the command.
class Sql {
 public:
  enum class FetchType { OneRow = 0, MultipleRows = 1 };

  /// Reads the rows of its result set and produces a collection, appended to the results list.
  using CollectionReader = std::function<Collected(Platform::Pg::DataReader&)>;
  /// Reads the rows of its result set for their side effects (RETURNING values into objects).
  using RowVisitor = std::function<void(Platform::Pg::DataReader&)>;
  using Callback = std::variant<CollectionReader, RowVisitor>;

  /// The handle of one collection reader's result: its position in the results list (collection
  /// readers in registration order, across all commands) and its element type, so a result is only
  /// ever read as the type its reader produced.
  template <typename T>
  class Collection {
   public:
    int Index() const noexcept { return index_; }

   private:
    friend class Sql;
    explicit Collection(int index) noexcept : index_(index) {}
    int index_;
  };

  struct ReaderRegistration {
    FetchType Type;
    Callback Function;
  };

  // Most batches are one command with a few parameters and one reader: those stay inside the batch.
  struct SqlCommand {
    int Index;
    std::string Text;
    boost::container::small_vector<Platform::Pg::DbParameter, 4> Parameters;
    boost::container::small_vector<ReaderRegistration, 1> Readers;
    bool PlanEachTime = false;
  };
  using SqlCommands = boost::container::small_vector<SqlCommand, 1>;

  /// The body of the general runner: work on the batch's open connection (inside its transaction
  /// when it has one).
  using Body = std::function<boost::asio::awaitable<void>(Platform::Pg::Connection&)>;

  /// Logs to `logger`, which must outlive the batch (a repository's own logger): every batch copying it
  /// would make all threads write its shared state's reference count.
  Sql(DbContext& context, const Platform::Logging::Logger& logger, bool useTransaction,
      Platform::Pg::IsolationLevel isolationLevel);
  /// Logs to a logger of its own.
  Sql(DbContext& context, Platform::Logging::Logger&& logger, bool useTransaction,
      Platform::Pg::IsolationLevel isolationLevel);
  // Not movable: the logger it refers to may be its own.
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;

  /// Starts a new command; the operations below work on it.
  Sql& Command(std::string sql);
  /// The operations below throw `ArgumentOutOfRangeException` before the first `Command`.
  Sql& AddParameter(Parameter parameter);
  Sql& AddParameter(Platform::Pg::DbParameter parameter);
  Sql& AddParameters(std::vector<Parameter> parameters);
  /// The server plans the command for its values every time instead of keeping a prepared plan: for a
  /// join whose best plan changes as a table grows (a plan kept from when a new table was small would go
  /// on scanning it whole).
  Sql& PlanEachTime();

  /// Registers a row visitor of the command's next result set.
  template <typename F>
    requires std::is_void_v<std::invoke_result_t<F&, Platform::Pg::DataReader&>>
  Sql& FetchCollection(F callback) {
    AddReader(RowVisitor(std::move(callback)));
    return *this;
  }

  /// Registers a collection reader of the command's next result set: a callable returning a list of
  /// shared pointers to a domain entity type T. Yields the handle its result is read with.
  template <typename F, typename Produced = std::invoke_result_t<F&, Platform::Pg::DataReader&>,
            typename T = typename Produced::value_type::element_type>
    requires std::same_as<Produced, std::vector<std::shared_ptr<T>>> &&
             std::derived_from<std::remove_const_t<T>, Domains::Entities::IEntity>
  Collection<T> FetchCollection(F callback) {
    AddReader(CollectionReader(
        [callback = std::move(callback)](Platform::Pg::DataReader& reader) mutable { return Collected(callback(reader)); }));
    return Collection<T>(collectionCount_++);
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

  /// The collection the handle's reader produced, moved out of the batch. Throws
  /// `InvalidOperationException` when the reader has not run (the batch did not run, or failed before
  /// it) or its result was already taken.
  template <typename T>
  boost::asio::awaitable<std::vector<std::shared_ptr<T>>> GetCollectionAsync(Collection<T> collection) {
    auto& result = ResultAt(collection.Index());
    auto* items = result.template Get<T>();
    if (items == nullptr) throw Platform::InvalidOperationException(NotProducedMessage(collection.Index()));
    auto taken = std::move(*items);
    result.Reset();
    co_return taken;
  }

  /// The first "VALUES (...)" tuple of the SQL, parentheses included ("" when there is none).
  static std::string GetValuesFromInsert(std::string_view sql);
  /// The tuple's comma-separated tokens, trimmed. Throws `ArgumentOutOfRangeException` for "".
  static std::vector<std::string> GetParameters(std::string_view tuple);

  const SqlCommands& Commands() const { return commands_; }

 private:
  void AddReader(Callback callback);
  SqlCommand& Current();
  Collected& ResultAt(int index);
  static std::string NotProducedMessage(int index);
  /// The runner; without a body it runs the command loop.
  boost::asio::awaitable<Sql*> RunAsync(const Body* body);
  boost::asio::awaitable<void> RunInTransactionAsync(Platform::Pg::Connection& connection, const Body* body);
  boost::asio::awaitable<void> BodyAsync(Platform::Pg::Connection& connection, const Body* body);
  boost::asio::awaitable<void> CommandLoopAsync(Platform::Pg::Connection& connection);
  void RunReaders(const SqlCommand& command, std::span<const Platform::Pg::Result> results);
  template <typename MakeText>
  void DebugLazily(MakeText makeText) const;

  DbContext& context_;
  std::optional<Platform::Logging::Logger> ownLogger_;
  const Platform::Logging::Logger& logger_;
  // Debug's level is looked up once per run.
  bool debug_ = false;
  bool useTransaction_;
  Platform::Pg::IsolationLevel isolationLevel_;
  SqlCommands commands_;
  int currentIndex_ = -1;
  int collectionCount_ = 0;
  boost::container::small_vector<Collected, 1> results_;
};

}  // namespace Brastoke::Shared::Infrastructure::Database

/*
 * Collects SQL commands and runs them on one pooled connection. Parameters and readers go to the
 * latest command; ExecuteAsync then opens a connection, begins a transaction if asked, and hands
 * over to the command loop or to the caller's body. The loop binds placeholders through a
 * per-thread cache, sends the statements and gives each command its share of the results, from
 * which its readers fill results_. GetCollectionAsync later finds a collection there by position,
 * so the order in which readers run must match the order in which they were registered.
 */
#include "shared/infrastructure/database/sql.hpp"

#include <algorithm>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <regex>
#include <unordered_map>
#include <unordered_set>

#include "platform/pg/postgres_exception.hpp"
#include "platform/pg/sql_text.hpp"
#include "platform/text/value_text.hpp"

namespace Brastoke::Shared::Infrastructure::Database {
namespace {

using boost::asio::awaitable;
using Platform::Pg::Connection;
using Platform::Pg::DbParameter;
using Platform::Pg::DbType;
using Platform::Pg::Result;
using Platform::Pg::Results;
using Platform::Pg::Statement;

// A type given explicitly wins; only Unknown falls back to the value's natural type. The check for
// U+0000 and the type sent to the server both use this, so they cannot disagree.
DbType EffectiveType(const DbParameter& parameter) {
  return parameter.Type == DbType::Unknown ? parameter.Value.NaturalType() : parameter.Type;
}

using BoundCommand = std::vector<Platform::Pg::BoundStatement>;

// A command's placeholders are bound once per distinct text and parameter names on each thread. A batch
// holds the bound form it sends, so clearing the cache meanwhile cannot take it away.
class BoundCommands {
 public:
  std::shared_ptr<const BoundCommand> Bind(std::string_view text, std::span<const std::string_view> names) {
    if (text.size() > kLongestCachedText) return Made(text, names);
    // The key is built in a member, so its buffer is reused from call to call, and a hit copies no
    // string.
    key_.clear();
    AppendToKey(text);
    for (auto name : names) AppendToKey(name);
    if (auto found = bound_.find(std::string_view(key_)); found != bound_.end()) return found->second;
    // No order of use is tracked: at 256 entries the whole cache is dropped and fills again.
    if (bound_.size() >= kCapacity) bound_.clear();
    // Made before the insertion, so a text whose binding throws leaves no entry behind.
    auto made = Made(text, names);
    bound_.emplace(key_, made);
    return made;
  }

 private:
  // Bulk inserts make long texts that vary with their row counts: caching them would only crowd out the rest.
  static constexpr size_t kLongestCachedText = 4096;
  static constexpr size_t kCapacity = 256;

  // Together with std::equal_to<>, is_transparent lets find take a string_view.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  static std::shared_ptr<const BoundCommand> Made(std::string_view text, std::span<const std::string_view> names) {
    return std::make_shared<const BoundCommand>(Platform::Pg::BindPlaceholders(text, names));
  }

  // Each part with its length in front, so that no two different lists of parts make the same key.
  void AppendToKey(std::string_view part) {
    // The text "ab" with the name "c" gives 2,ab,1,c, while "a" with "bc" gives 1,a,2,bc; joined
    // without lengths, both would be "abc".
    const auto size = static_cast<uint32_t>(part.size());
    key_.append(reinterpret_cast<const char*>(&size), sizeof size);
    key_.append(part);
  }

  std::string key_;
  std::unordered_map<std::string, std::shared_ptr<const BoundCommand>, KeyHash, std::equal_to<>> bound_;
};

// One cache per thread needs no lock. Bind never suspends, so a coroutine cannot change threads in
// the middle of it.
thread_local BoundCommands tBoundCommands;

/// A command's statements, pointing at its bound texts (held here) and at its parameters' values. Built
/// in place: its statements hold their values inline, so each move would copy them.
struct BuiltCommand {
  // The command must stay alive and unchanged while the statements are in use, since they point
  // into its parameters.
  explicit BuiltCommand(const Sql::SqlCommand& command);

  std::shared_ptr<const BoundCommand> Bound;
  boost::container::small_vector<Statement, 1> Statements;
};

std::shared_ptr<const BoundCommand> BindCommand(const Sql::SqlCommand& command) {
  boost::container::small_vector<std::string_view, 8> names;
  names.reserve(command.Parameters.size());
  for (const auto& parameter : command.Parameters) {
    if (parameter.Value.IsAbsent()) {
      throw Platform::InvalidOperationException("Parameter '" + parameter.ParameterName +
                                                "' has no value; an SQL NULL must be given as a null value");
    }
    if (Platform::Pg::HoldsNulCharacter(parameter.Value, EffectiveType(parameter))) {
      throw Platform::ArgumentException(
          "The value holds the character U+0000, which PostgreSQL cannot store. (Parameter '" +
          parameter.ParameterName + "')");
    }
    // Names keep the order of command.Parameters, because a bound statement refers to its
    // parameters by their index in this list.
    names.push_back(parameter.ParameterName);
  }
  return tBoundCommands.Bind(command.Text, names);
}

BuiltCommand::BuiltCommand(const Sql::SqlCommand& command) : Bound(BindCommand(command)) {
  Statements.reserve(Bound->size());
  for (const auto& bound : *Bound) {
    auto& statement =
        Statements.emplace_back(Statement{bound.Text.c_str(), {}, {}, command.PlanEachTime, bound.TextHash});
    statement.Types.reserve(bound.Parameters.size());
    statement.Values.reserve(bound.Parameters.size());
    // Each index picks the command parameter for the next position, so Types and Values keep the
    // same length and order.
    for (size_t index : bound.Parameters) {
      const auto& parameter = command.Parameters[index];
      const auto& text = parameter.Value.Text();
      statement.Types.push_back(Platform::Pg::TypeOid(EffectiveType(parameter)));
      // A null pointer stands for SQL NULL; values left absent were already refused by
      // BindCommand.
      statement.Values.push_back(text ? text->c_str() : nullptr);
    }
  }
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty; the bulk insert passes a tuple of at least two
// characters.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t position = text.find(from); position != std::string::npos; position = text.find(from, position + to.size())) {
    text.replace(position, from.size(), to);
  }
}

}  // namespace

Sql::Sql(DbContext& context, const Platform::Logging::Logger& logger, bool useTransaction,
         Platform::Pg::IsolationLevel isolationLevel)
    : context_(context), logger_(logger), useTransaction_(useTransaction), isolationLevel_(isolationLevel) {}

// ownLogger_ is declared before logger_ and so is initialized first, which the reference taken
// from it here depends on.
Sql::Sql(DbContext& context, Platform::Logging::Logger&& logger, bool useTransaction,
         Platform::Pg::IsolationLevel isolationLevel)
    : context_(context),
      ownLogger_(std::move(logger)),
      logger_(*ownLogger_),
      useTransaction_(useTransaction),
      isolationLevel_(isolationLevel) {}

// The text is made only when Debug is on, so a normal run does not pay for joining command texts.
// debug_ is set at the start of each run.
template <typename MakeText>
void Sql::DebugLazily(MakeText makeText) const {
  if (debug_) {
    std::string text = makeText();
    logger_.Debug(text);
  }
}

Sql& Sql::Command(std::string sql) {
  // The index starts at -1, so the first command gets 0, its position in commands_.
  ++currentIndex_;
  commands_.emplace_back(currentIndex_, std::move(sql));
  return *this;
}

// The reference holds only until the next call of Command, which may grow commands_ and move its
// elements.
Sql::SqlCommand& Sql::Current() {
  if (currentIndex_ < 0) throw Platform::ArgumentOutOfRangeException("The batch has no command yet: call Command first");
  return commands_[currentIndex_];
}

Sql& Sql::AddParameter(Parameter parameter) {
  return AddParameter(DbParameter{std::move(parameter.Name), std::move(parameter.Value), parameter.Type});
}

Sql& Sql::AddParameter(DbParameter parameter) {
  Current().Parameters.push_back(std::move(parameter));
  return *this;
}

Sql& Sql::AddParameters(std::vector<Parameter> parameters) {
  // Makes the call fail before the first command even when the list is empty.
  Current();
  for (auto& parameter : parameters) AddParameter(std::move(parameter));
  return *this;
}

Sql& Sql::PlanEachTime() {
  Current().PlanEachTime = true;
  return *this;
}

void Sql::AddReader(Callback callback) { Current().Readers.emplace_back(FetchType::MultipleRows, std::move(callback)); }

std::string Sql::GetValuesFromInsert(std::string_view sql) {
  // The tuple may hold one further level of parentheses: "VALUES (@a, now())" yields "(@a,
  // now())", but "VALUES (f(g(@a)))" does not match. The pattern is compiled once, on first use.
  static const std::regex kValues(R"(VALUES\s*(\((?:[^()]+|\([^()]*\))*\)))", std::regex::icase);
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(sql.begin(), sql.end(), match, kValues)) return {};
  return match[1].str();
}

std::vector<std::string> Sql::GetParameters(std::string_view tuple) {
  // An SQL text without a tuple arrives here as "", so this check is what reports it; it also
  // keeps size() - 2 from wrapping around.
  if (tuple.size() < 2) throw Platform::ArgumentOutOfRangeException("The VALUES tuple is empty");
  auto inner = tuple.substr(1, tuple.size() - 2);
  std::vector<std::string> tokens;
  // Commas inside a call split as well: "(@a, f(1, 2))" gives "@a", "f(1" and "2)". The bulk
  // insert puts the commas back when it joins the tokens.
  for (size_t start = 0;;) {
    auto comma = inner.find(',', start);
    tokens.emplace_back(Platform::Text::Trim(inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return tokens;
}

// The new text and parameters are built on the side and reach the command only after every row has
// matched, so a row that throws leaves both as they were.
Sql& Sql::AddParameterCollectionInsertBulk(const std::function<std::vector<std::vector<Parameter>>()>& rows) {
  auto& command = Current();
  auto tuple = GetValuesFromInsert(command.Text);
  auto tokens = GetParameters(tuple);
  auto rowList = rows();
  std::vector<DbParameter> added;
  added.reserve(rowList.size() * tokens.size());
  // Numbered names can only meet when one token's name starts with another's.
  const bool namesMayMeet = std::ranges::any_of(tokens, [&](const std::string& token) {
    return std::ranges::any_of(tokens, [&](const std::string& other) {
      return other.size() > token.size() && other.starts_with(token);
    });
  });
  std::unordered_set<std::string> names;
  std::string expanded;
  expanded.reserve(rowList.size() * (tuple.size() + 4 * tokens.size()));
  for (size_t i = 0; i < rowList.size(); ++i) {
    auto& row = rowList[i];
    // Every token is matched against the row's names as given: renaming in place first would let
    // "@x" of row 1, renamed "@x1", take the place of the row's own "@x1".
    std::vector<Parameter*> matched(tokens.size(), nullptr);
    for (size_t t = 0; t < tokens.size(); ++t) {
      const auto& token = tokens[t];
      // Tokens such as now() are copied into every row as they stand. A token that starts with an
      // at-sign must equal a parameter's name in full.
      if (token.empty() || token.front() != '@') continue;
      auto parameter = std::find_if(row.begin(), row.end(), [&](const Parameter& p) { return p.Name == token; });
      if (parameter == row.end()) {
        throw Platform::InvalidOperationException("bulk insert row " + std::to_string(i) +
                                                  " has no parameter " + token);
      }
      matched[t] = &*parameter;
    }
    expanded += i == 0 ? "(" : ", (";
    for (size_t t = 0; t < tokens.size(); ++t) {
      if (t > 0) expanded.push_back(',');
      auto* parameter = matched[t];
      if (parameter == nullptr) {
        expanded += tokens[t];
        continue;
      }
      // A placeholder used twice in the tuple is renamed, and its value moved out, only at its
      // first use: "(@a, @a)" becomes "(@a0,@a0)" in row 0, with one parameter added.
      if (std::find(matched.begin(), matched.begin() + t, parameter) == matched.begin() + t) {
        // Names that extend one another ("@a" in row 10, "@a1" in row 0) would meet: an underscore
        // before the row number keeps each value bound to its own placeholder.
        auto name = parameter->Name + std::to_string(i);
        while (namesMayMeet && !names.insert(name).second) name.insert(parameter->Name.size(), "_");
        // With @a and @a1 in the tuple, row 0 takes @a0 and @a10, so in row 10 @a becomes @a_10.
        parameter->Name = std::move(name);
        added.push_back(DbParameter{parameter->Name, std::move(parameter->Value), parameter->Type});
      }
      expanded += parameter->Name;
    }
    expanded.push_back(')');
  }
  command.Parameters.insert(command.Parameters.end(), std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
  ReplaceAll(command.Text, tuple, expanded);
  return *this;
}

std::string Sql::NotProducedMessage(int index) {
  return "Collection " + std::to_string(index) + " of the batch was not produced: the batch has not run, or its result "
         "was already taken";
}

Collected& Sql::ResultAt(int index) {
  // results_ grows only as collection readers finish, so an index past its end belongs to a reader
  // that has not run.
  if (static_cast<size_t>(index) >= results_.size()) throw Platform::InvalidOperationException(NotProducedMessage(index));
  return results_[index];
}

// The command loop is called directly rather than through a `Body`: every query runs it, and each
// coroutine layer costs a frame.
awaitable<Sql*> Sql::ExecuteAsync() { return RunAsync(nullptr); }

// The body lives in this coroutine's frame, which keeps the pointer valid until the run completes;
// returning RunAsync's awaitable directly would leave it dangling.
awaitable<void> Sql::ExecuteAsync(Body body) { co_await RunAsync(&body); }

// A caller's body takes the place of the command loop, so the runner does not send the batch's own
// commands then.
awaitable<void> Sql::BodyAsync(Connection& connection, const Body* body) {
  if (body != nullptr) return (*body)(connection);
  return CommandLoopAsync(connection);
}

awaitable<Sql*> Sql::RunAsync(const Body* body) {
  debug_ = logger_.IsEnabled(Platform::Logging::LogLevel::Debug);
  DebugLazily([] { return "BEGIN ExecuteAsync"; });
  std::exception_ptr failure;
  try {
    DebugLazily([] { return "Opening connection..."; });
    auto connection = context_.DataSource().OpenIdleConnection(co_await boost::asio::this_coro::executor);
    // The pool is awaited only when no idle connection could be had at once.
    if (!connection) connection = co_await context_.OpenConnectionAsync();
    DebugLazily([] { return "Connection opened."; });
    if (useTransaction_) {
      co_await RunInTransactionAsync(*connection, body);
    } else {
      DebugLazily([] { return "Executing code without transaction..."; });
      co_await BodyAsync(*connection, body);
      DebugLazily([] { return "Code executed."; });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      // Rethrown only to choose the log entry by type. A failure that is not a std::exception is
      // not logged, but still reaches the caller below.
      std::rethrow_exception(failure);
    } catch (const Platform::Pg::PostgresException& error) {
      logger_.Error(error, "PostgresException");
    } catch (const std::exception& error) {
      logger_.Error(error, "Exception");
    } catch (...) {
    }
  }
  DebugLazily([] { return "END ExecuteAsync"; });
  if (failure) std::rethrow_exception(failure);
  co_return this;
}

awaitable<void> Sql::RunInTransactionAsync(Connection& connection, const Body* body) {
  DebugLazily([] { return "Beginning transaction..."; });
  // Outside the try block: when the transaction cannot begin, no rollback is attempted.
  co_await connection.BeginAsync(isolationLevel_, context_.DataSource().Options().Pipelining);
  DebugLazily([] { return "Transaction begun."; });
  std::exception_ptr failure;
  try {
    co_await BodyAsync(connection, body);
    DebugLazily([] { return "Committing transaction..."; });
    co_await connection.CommitAsync();
    DebugLazily([] { return "Transaction committed."; });
  } catch (...) {
    // C++ allows no co_await inside a handler, so the failure is carried out of it and the
    // rollback awaited afterwards.
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // A rollback that fails leaves the connection outside the pool; the first failure is the one reported.
  try {
    co_await connection.RollbackAsync();
  } catch (...) {
  }
  std::rethrow_exception(failure);
}

// Every command's values are checked before the first is sent. In a pipelined transaction every
// command goes out in one round trip (readers only read what has arrived, so none needs a result
// before the next statement is sent). COMMIT joins that round trip only when no reader is
// registered: a reader that fails must still be able to roll the batch back.
awaitable<void> Sql::CommandLoopAsync(Connection& connection) {
  boost::container::small_vector<BuiltCommand, 1> built;
  built.reserve(commands_.size());
  for (const auto& command : commands_) built.emplace_back(command);
  const bool oneRoundTrip = useTransaction_ && context_.DataSource().Options().Pipelining;
  for (size_t first = 0; first < commands_.size();) {
    // Three commands form one group, 0 to 2, in a pipelined transaction; otherwise each is a group
    // of its own, and its readers run before the next is sent.
    const size_t last = oneRoundTrip ? commands_.size() : first + 1;
    boost::container::small_vector<Statement, 4> joined;
    bool anyReader = false;
    for (size_t i = first; i < last; ++i) {
      DebugLazily([&] { return "Executing Command: " + commands_[i].Text; });
      if (last - first > 1) joined.insert(joined.end(), built[i].Statements.begin(), built[i].Statements.end());
      anyReader = anyReader || !commands_[i].Readers.empty();
    }
    // A lone command's statements are sent from where they were built; only a larger group needs
    // the joined copy.
    const std::span<const Statement> statements =
        last - first > 1 ? std::span<const Statement>(joined) : std::span<const Statement>(built[first].Statements);
    const auto started = std::chrono::steady_clock::now();
    const auto results = co_await connection.ExecuteAsync(statements, oneRoundTrip && !anyReader);
    // One measurement covers the whole group, and an execution that throws records none.
    context_.DataSource().RecordCommandDuration(std::chrono::steady_clock::now() - started);
    std::span<const Result> rest(results);
    for (size_t i = first; i < last; ++i) {
      // Results are dealt out by statement count: if the first command has two statements and the
      // second one, they get results 0 and 1, and result 2.
      const size_t count = built[i].Statements.size();
      RunReaders(commands_[i], rest.first(count));
      rest = rest.subspan(count);
    }
    first = last;
  }
}

void Sql::RunReaders(const SqlCommand& command, std::span<const Result> results) {
  if (command.Readers.empty()) return;
  Platform::Pg::DataReader reader(results);
  for (size_t j = 0; j < command.Readers.size(); ++j) {
    // The data reader already stands on the first result set, so it advances only from the second
    // registered reader on.
    if (j > 0) reader.NextResult();
    std::visit(
        [&](const auto& callback) {
          if constexpr (std::is_same_v<std::decay_t<decltype(callback)>, CollectionReader>) {
            // Only collection readers append here, in step with collectionCount_: for a collection
            // reader, a visitor and another collection reader, the handles hold 0 and 1. A run
            // does not clear the list, so a second one would append behind the positions the
            // handles know.
            results_.push_back(callback(reader));
          } else {
            callback(reader);
          }
        },
        command.Readers[j].Function);
  }
}

}  // namespace Brastoke::Shared::Infrastructure::Database

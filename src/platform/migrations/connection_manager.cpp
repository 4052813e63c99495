/*
 * Runs SQL over a single libpq connection that Open creates on first use and then hands out again.
 * ExecuteScript and QueryColumn both send their text and then call ReadResults, which must drain
 * all results before libpq accepts another statement. Server notices reach the caller through a
 * pointer that is set only while a script's results are read.
 */
#include "platform/migrations/connection_manager.hpp"

#include <libpq-fe.h>

#include <optional>

#include "platform/errors/exceptions.hpp"
#include "platform/pg/connection_string.hpp"
#include "platform/pg/postgres_exception.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Migrations {
namespace {

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::string Trimmed(std::string_view text) { return std::string(Text::TrimEnd(text, "\n ")); }

// An error result without an SQLSTATE was made by libpq itself, for example when the connection
// was lost, so it is reported as a connection failure and not as a server error.
[[noreturn]] void ThrowServerError(const PGresult* result) {
  if (PQresultErrorField(result, PG_DIAG_SQLSTATE) == nullptr) {
    throw Pg::ConnectionException(Trimmed(PQresultErrorMessage(result)));
  }
  throw Pg::PostgresException(result);
}

// An empty query counts as success, so a script holding nothing but comments passes. A status
// outside the listed ones counts as a failure.
bool Failed(const PGresult* result) {
  switch (PQresultStatus(result)) {
    case PGRES_EMPTY_QUERY:
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
    case PGRES_COPY_OUT:
    case PGRES_COPY_IN:
    case PGRES_COPY_BOTH:
    case PGRES_PIPELINE_SYNC:
    case PGRES_NONFATAL_ERROR:
      return false;
    case PGRES_BAD_RESPONSE:
    case PGRES_FATAL_ERROR:
    case PGRES_PIPELINE_ABORTED:
      return true;
  }
  return true;
}

}  // namespace

// Lives on the heap at a fixed address, because libpq keeps a raw pointer to it for the notice
// callback.
struct ConnectionManager::Connection {
  std::unique_ptr<PGconn, decltype(&PQfinish)> handle{nullptr, &PQfinish};
  // Borrowed from the caller of ExecuteScript and null at other times; notices arriving then are
  // dropped.
  const OutputLine* output = nullptr;

  // Static because libpq takes a plain function pointer; `self` is the Connection registered in
  // Open. The notice belongs to libpq and must not be cleared here.
  static void ReceiveNotice(void* self, const PGresult* notice) {
    const OutputLine* output = static_cast<Connection*>(self)->output;
    if (output != nullptr && *output) {
      (*output)(Trimmed(PQresultErrorMessage(notice)));
    }
  }

  void ThrowConnectionError() const { throw Pg::ConnectionException(Trimmed(PQerrorMessage(handle.get()))); }

  /// Reads every result of the statement just sent; the first failure is thrown after all were read,
  /// so the connection is ready for the next statement.
  std::vector<std::string> ReadResults() {
    std::vector<std::string> column;
    std::optional<ResultPtr> failure;
    while (ResultPtr result{PQgetResult(handle.get()), &PQclear}) {
      if (Failed(result.get())) {
        // Keeps the first failure, taking ownership of its result; later ones are released as the
        // loop goes on.
        if (!failure) {
          failure = std::move(result);
        }
        continue;
      }
      // Rows of all results land in one list. The field check matters because a result may have
      // rows without columns, and a NULL value arrives as an empty string.
      for (int row = 0; row < PQntuples(result.get()) && PQnfields(result.get()) > 0; ++row) {
        column.emplace_back(PQgetvalue(result.get(), row, 0));
      }
    }
    if (failure) {
      ThrowServerError(failure->get());
    }
    return column;
  }
};

ConnectionManager::ConnectionManager(std::string connectionString) : connectionString_(std::move(connectionString)) {}

ConnectionManager::~ConnectionManager() = default;

ConnectionManager::Connection& ConnectionManager::Open() {
  if (connection_) {
    return *connection_;
  }
  auto settings = Pg::ConnectionString::Parse(connectionString_);
  auto keywords = settings.LibpqKeywords();
  // A zero timeout adds no keyword, which leaves the default in force. A command timeout of 30 is
  // sent as "-c statement_timeout=30s", so the server itself applies it to the session's
  // statements.
  if (settings.Timeout().count() > 0) {
    keywords.emplace_back("connect_timeout", std::to_string(settings.Timeout().count()));
  }
  if (settings.CommandTimeout().count() > 0) {
    keywords.emplace_back("options", "-c statement_timeout=" + std::to_string(settings.CommandTimeout().count()) + "s");
  }
  std::vector<const char*> names;
  std::vector<const char*> values;
  // The arrays hold pointers into the strings of `keywords`, so these must be bound by reference
  // and stay unchanged until the connect call returns.
  for (const auto& [name, value] : keywords) {
    names.push_back(name.c_str());
    values.push_back(value.c_str());
  }
  // libpq finds the end of both arrays by the null entry.
  names.push_back(nullptr);
  values.push_back(nullptr);

  auto connection = std::make_unique<Connection>();
  connection->handle.reset(PQconnectdbParams(names.data(), values.data(), 0));
  if (connection->handle == nullptr) {
    throw Pg::ConnectionException("out of memory while connecting to PostgreSQL");
  }
  // A failed attempt still yields a handle, which carries the error message. `connection_` is not
  // assigned yet, so the throw closes the handle and a later call starts afresh.
  if (PQstatus(connection->handle.get()) != CONNECTION_OK) {
    connection->ThrowConnectionError();
  }
  // Moving the unique_ptr afterwards leaves the object where it is, so the registered pointer
  // stays valid.
  PQsetNoticeReceiver(connection->handle.get(), &Connection::ReceiveNotice, connection.get());
  connection_ = std::move(connection);
  return *connection_;
}

void ConnectionManager::ExecuteScript(std::string_view sql, const OutputLine& output) {
  auto& connection = Open();
  // libpq needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  if (PQsendQuery(connection.handle.get(), text.c_str()) == 0) {
    connection.ThrowConnectionError();
  }
  connection.output = &output;
  // Clears the pointer even when ReadResults throws; otherwise a later notice would call an
  // `output` that may no longer exist.
  struct ResetOutput {
    Connection& connection;
    ~ResetOutput() { connection.output = nullptr; }
  } resetOutput{connection};
  connection.ReadResults();
}

std::vector<std::string> ConnectionManager::QueryColumn(std::string_view sql, const std::vector<std::string>& parameters) {
  auto& connection = Open();
  const std::string text(sql);
  std::vector<const char*> values;
  for (const auto& parameter : parameters) {
    values.push_back(parameter.c_str());
  }
  // The null arrays let the server infer the parameter types and mark the values as
  // zero-terminated text; the last 0 asks for results as text. This call carries a single
  // statement, unlike the one in ExecuteScript.
  if (PQsendQueryParams(connection.handle.get(), text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                        nullptr, nullptr, 0) == 0) {
    connection.ThrowConnectionError();
  }
  return connection.ReadResults();
}

}  // namespace Platform::Migrations

/*
 * Gives a test a database of its own, created in the constructor and dropped in the destructor.
 * Both statements run through QueryScalar on the connection named by the environment. The strings
 * handed to tests are that environment's strings with only the database name exchanged.
 */
#include "support/test_database.hpp"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace Tests {
namespace {

// The connection string with the value of `key` (up to `end`) replaced by `database`.
std::string WithDatabase(std::string connection, std::string_view key, char end, const std::string& database) {
  auto start = connection.find(key);
  if (start == std::string::npos) throw std::runtime_error("no " + std::string(key) + " in " + connection);
  start += key.size();
  // Without a closing character the value runs to the end of the string. In "dbname=postgres
  // user=x" start is 7 and stop is 15, so the eight characters of "postgres" are replaced.
  auto stop = connection.find(end, start);
  return connection.replace(start, stop == std::string::npos ? std::string::npos : stop - start, database);
}

std::string RequiredEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as missing.
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) + " is not set: run the tests through scripts/test");
  }
  return value;
}

}  // namespace

// Opens a connection for this one statement and returns the first column of the first row. No
// rows, a command without a result and an SQL null all give an empty string.
std::string QueryScalar(const std::string& libpqConnectionString, const std::string& sql) {
  // libpq wants PQfinish even after a failed connect, and the deleter also covers the throwing
  // paths.
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(libpqConnectionString.c_str()), &PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("connect: ") + PQerrorMessage(connection.get()));
  }
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), &PQclear);
  auto status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  }
  if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0) {
    return PQgetvalue(result.get(), 0, 0);
  }
  return {};
}

TestDatabase::TestDatabase(std::string prefix) {
  static std::atomic<int> sequence{0};
  // The process id separates test programs running at once, the counter databases within one:
  // prefix "cluster" in process 4242 first gives t_cluster_4242_0. The name is used unquoted, so
  // the prefix should be lower case, as PostgreSQL folds such names.
  name_ = "t_" + prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(sequence++);
  QueryScalar(RequiredEnvironment("TEST_PG_LIBPQ"), "CREATE DATABASE " + name_);
}

TestDatabase::~TestDatabase() {
  try {
    // FORCE ends sessions that are still connected, which would otherwise make the drop fail.
    QueryScalar(RequiredEnvironment("TEST_PG_LIBPQ"), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
    // Leaving a database behind on a throwaway cluster is harmless; a throwing destructor is not.
  }
}

std::string TestDatabase::ConnectionString() const {
  // This form separates its entries with semicolons, the libpq form below with spaces, hence the
  // different keys and end characters.
  return WithDatabase(RequiredEnvironment("TEST_PG"), "Database=", ';', name_);
}

std::string TestDatabase::LibpqConnectionString() const {
  return WithDatabase(RequiredEnvironment("TEST_PG_LIBPQ"), "dbname=", ' ', name_);
}

}  // namespace Tests

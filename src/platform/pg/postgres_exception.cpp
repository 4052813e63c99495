/*
 * Copies the fields of a server error report out of a libpq result into strings the exception
 * owns, so they stay readable after the result is cleared.
 */
#include "platform/pg/postgres_exception.hpp"

#include <libpq-fe.h>

namespace Platform::Pg {
namespace {

// libpq gives null for a field the report lacks, and a std::string must not be built from null;
// such a field becomes empty.
std::string Field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// The base is initialised before the members, so the message is joined while both strings still
// hold their text.
PostgresException::PostgresException(std::string sqlState, std::string messageText)
    : Exception(sqlState + ": " + messageText), sqlState_(std::move(sqlState)), messageText_(std::move(messageText)) {}

// The detail is kept out of the message: it may quote row values.
PostgresException::PostgresException(const PGresult* result)
    : PostgresException(Field(result, PG_DIAG_SQLSTATE), Field(result, PG_DIAG_MESSAGE_PRIMARY)) {
  detail_ = Field(result, PG_DIAG_MESSAGE_DETAIL);
  schemaName_ = Field(result, PG_DIAG_SCHEMA_NAME);
  tableName_ = Field(result, PG_DIAG_TABLE_NAME);
  columnName_ = Field(result, PG_DIAG_COLUMN_NAME);
  constraintName_ = Field(result, PG_DIAG_CONSTRAINT_NAME);
}

}  // namespace Platform::Pg

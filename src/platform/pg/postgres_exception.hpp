#pragma once

#include <string>

#include "platform/errors/exceptions.hpp"

struct pg_result;

namespace Platform::Pg {

/// An error reported by the PostgreSQL server, with the fields of its error report.
class PostgresException : public Exception {
 public:
  explicit PostgresException(const pg_result* result);
  std::string_view TypeName() const noexcept override { return "PostgresException"; }

  const std::string& SqlState() const { return sqlState_; }
  const std::string& MessageText() const { return messageText_; }
  const std::string& Detail() const { return detail_; }
  const std::string& SchemaName() const { return schemaName_; }
  const std::string& TableName() const { return tableName_; }
  const std::string& ColumnName() const { return columnName_; }
  const std::string& ConstraintName() const { return constraintName_; }

 private:
  PostgresException(std::string sqlState, std::string messageText);

  std::string sqlState_;
  std::string messageText_;
  std::string detail_;
  std::string schemaName_;
  std::string tableName_;
  std::string columnName_;
  std::string constraintName_;
};

/// The connection failed or broke (connect refused, server gone, protocol failure). A connection
/// that raised it is never used again.
class ConnectionException : public Exception {
 public:
  using Exception::Exception;
  std::string_view TypeName() const noexcept override { return "ConnectionException"; }
};

}  // namespace Platform::Pg

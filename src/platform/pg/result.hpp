#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "platform/datetime/date_time.hpp"
#include "platform/json/value.hpp"
#include "platform/pg/db_type.hpp"
#include "platform/uuid/uuid.hpp"

struct pg_result;

namespace Platform::Pg {

struct ResultDeleter {
  void operator()(pg_result* result) const noexcept;
};

/// One statement's complete result (rows in text form), owning libpq's result.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* result) : result_(result) {}

  bool HasRows() const;
  int RowCount() const;
  int FieldCount() const;
  std::string_view FieldName(int field) const;
  Oid FieldType(int field) const;
  bool IsNull(int row, int field) const;
  std::string_view Text(int row, int field) const;
  /// Rows inserted, updated or deleted (0 when the statement reports none).
  int64_t AffectedRows() const;

 private:
  std::unique_ptr<pg_result, ResultDeleter> result_;
};

/// One result per statement of a round trip.
using Results = boost::container::small_vector<Result, 2>;

/// Forward reader over the row-returning results of one command, positioned before the first row
/// of the first result set. It reads the results in place: they must outlive it. Getters throw `ArgumentOutOfRangeException` for a bad ordinal,
/// `InvalidOperationException` for NULL or no current row, `FormatException` for a malformed value.
class DataReader {
 public:
  explicit DataReader(std::span<const Result> results);

  /// Advances to the next row; false after the last.
  bool Read();
  /// Advances to the next result set; false (and no rows) when there is none.
  bool NextResult();
  bool HasRows() const;

  int FieldCount() const;
  std::string_view GetName(int ordinal) const;
  /// Throws `ArgumentOutOfRangeException` for a name no field has (exact, then ignoring case).
  int GetOrdinal(std::string_view name) const;
  Oid GetFieldType(int ordinal) const;
  bool IsDBNull(int ordinal) const;

  std::string_view GetText(int ordinal) const;
  std::string GetString(int ordinal) const;
  bool GetBoolean(int ordinal) const;
  int32_t GetInt32(int ordinal) const;
  int64_t GetInt64(int ordinal) const;
  double GetDouble(int ordinal) const;
  Uuid GetGuid(int ordinal) const;
  /// A timestamp as written; a timestamp with time zone as UTC (kind Utc).
  DateTime GetDateTime(int ordinal) const;
  DateTimeOffset GetDateTimeOffset(int ordinal) const;
  Json::Value GetJson(int ordinal) const;
  /// Elements of a one-dimensional array column in text form.
  std::vector<std::optional<std::string>> GetTextArray(int ordinal) const;

 private:
  void SkipResultsWithoutRows();
  void CheckField(int ordinal) const;
  void CheckRow() const;

  std::span<const Result> results_;
  size_t resultIndex_ = 0;
  // The result set being read (null after the last) and its size, read once per result set rather
  // than from libpq for every value.
  const Result* current_ = nullptr;
  int rowCount_ = 0;
  int fieldCount_ = 0;
  int row_ = -1;
};

}  // namespace Platform::Pg

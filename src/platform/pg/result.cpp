/*
 * Reads query results that libpq delivers as text. Result wraps one libpq result, and DataReader
 * walks a span of them with a cursor made of a result index and a row. Read advances the row,
 * NextResult goes on to the next result that has a row set, and the value getters go through
 * GetText, which checks field, row and NULL before anything is parsed. The reader does not own the
 * results, and the views it returns point into libpq's memory, so the results must outlive both.
 */
#include "platform/pg/result.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "platform/errors/exceptions.hpp"
#include "platform/json/parser.hpp"
#include "platform/pg/value.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Pg {

void ResultDeleter::operator()(pg_result* result) const noexcept { PQclear(result); }

namespace {

template <typename T>
T ParseNumber(std::string_view text) {
  const auto value = Text::TryParseNumber<T>(text);
  if (!value) throw FormatException("Not a number: " + std::string(text));
  return *value;
}

// Takes exactly `count` digits and leaves `position` just past them, so that calls can follow one
// another. Text that ends early fails like a wrong character.
int Digits(std::string_view text, size_t& position, size_t count) {
  int value = 0;
  for (size_t end = position + count; position < end; ++position) {
    if (position >= text.size() || text[position] < '0' || text[position] > '9') {
      throw FormatException("Not a timestamp: " + std::string(text));
    }
    value = value * 10 + (text[position] - '0');
  }
  return value;
}

/// PostgreSQL's ISO output: "YYYY-MM-DD HH:MM:SS[.ffffff][+HH[:MM[:SS]]]"; the offset in minutes,
/// if any, goes to `offsetMinutes`.
DateTime ParseTimestamp(std::string_view text, std::optional<int>& offsetMinutes) {
  auto fail = [&] { throw FormatException("Not a timestamp: " + std::string(text)); };
  size_t i = 0;
  auto expect = [&](char c) {
    if (i >= text.size() || text[i] != c) fail();
    ++i;
  };
  // The year is exactly four digits, so "infinity" and years from 10000 on, which PostgreSQL can
  // also output, end in a FormatException.
  int year = Digits(text, i, 4);
  expect('-');
  int month = Digits(text, i, 2);
  expect('-');
  int day = Digits(text, i, 2);
  if (i >= text.size() || (text[i] != ' ' && text[i] != 'T')) fail();
  ++i;
  int hour = Digits(text, i, 2);
  expect(':');
  int minute = Digits(text, i, 2);
  expect(':');
  int second = Digits(text, i, 2);
  int64_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    // The scale drops to a tenth before each digit is added: ".25" adds two tenths and five
    // hundredths of a second. Once it has reached 0, further digits are consumed but add nothing.
    int64_t scale = DateTime::kTicksPerSecond;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      scale /= 10;
      fraction += (text[i++] - '0') * scale;
    }
  }
  // Whatever is left must be an offset. The sign applies to the hours and minutes together:
  // "+05:30" gives 330 and "-03:30" gives -210. Without an offset `offsetMinutes` stays empty,
  // which GetDateTime relies on.
  if (i < text.size()) {
    if (text[i] != '+' && text[i] != '-') fail();
    int sign = text[i++] == '-' ? -1 : 1;
    int minutes = Digits(text, i, 2) * 60;
    if (i < text.size() && text[i] == ':') {
      ++i;
      minutes += Digits(text, i, 2);
    }
    if (i < text.size() && text[i] == ':') {
      ++i;
      Digits(text, i, 2);
    }
    if (i != text.size()) fail();
    offsetMinutes = sign * minutes;
  }
  return DateTime(year, month, day, hour, minute, second).AddTicks(fraction);
}

}  // namespace

// True for a SELECT that matched nothing as well, since it still has a row set;
// DataReader::HasRows asks for at least one row.
bool Result::HasRows() const { return result_ && PQresultStatus(result_.get()) == PGRES_TUPLES_OK; }
int Result::RowCount() const { return result_ ? PQntuples(result_.get()) : 0; }
int Result::FieldCount() const { return result_ ? PQnfields(result_.get()) : 0; }
// PQfname gives null for a field out of range, and a string_view must not be built from null, so
// callers check the index first.
std::string_view Result::FieldName(int field) const { return PQfname(result_.get(), field); }
Oid Result::FieldType(int field) const { return PQftype(result_.get(), field); }
bool Result::IsNull(int row, int field) const { return PQgetisnull(result_.get(), row, field) != 0; }

std::string_view Result::Text(int row, int field) const {
  return {PQgetvalue(result_.get(), row, field), static_cast<size_t>(PQgetlength(result_.get(), row, field))};
}

int64_t Result::AffectedRows() const {
  // PQcmdTuples returns text, which is empty for a command without a row count; text that does not
  // parse counts as 0.
  return result_ ? Text::TryParseNumber<int64_t>(PQcmdTuples(result_.get())).value_or(0) : 0;
}

DataReader::DataReader(std::span<const Result> results) : results_(results) { SkipResultsWithoutRows(); }

// Statements that return no rows (INSERT without RETURNING, SET) have no result set to read.
void DataReader::SkipResultsWithoutRows() {
  while (resultIndex_ < results_.size() && !results_[resultIndex_].HasRows()) ++resultIndex_;
  // The counts are kept so that Read and the checks need not ask libpq each time. With no result
  // left they are 0, so CheckField throws before a getter can dereference the null `current_`.
  current_ = resultIndex_ < results_.size() ? &results_[resultIndex_] : nullptr;
  rowCount_ = current_ == nullptr ? 0 : current_->RowCount();
  fieldCount_ = current_ == nullptr ? 0 : current_->FieldCount();
}

bool DataReader::Read() {
  // With two rows the cursor goes from -1 to 0 and 1, and the third call parks it at 2. There
  // CheckRow rejects the getters, and further calls keep returning false.
  if (row_ + 1 >= rowCount_) {
    if (current_ != nullptr) row_ = rowCount_;
    return false;
  }
  ++row_;
  return true;
}

bool DataReader::NextResult() {
  // The index stops at the end of the span, so calls after the last result keep returning false.
  if (resultIndex_ < results_.size()) ++resultIndex_;
  SkipResultsWithoutRows();
  // Back before the first row: Read must be called again before values of the new result can be
  // read.
  row_ = -1;
  return current_ != nullptr;
}

bool DataReader::HasRows() const { return rowCount_ > 0; }
int DataReader::FieldCount() const { return fieldCount_; }

void DataReader::CheckField(int ordinal) const {
  if (ordinal < 0 || ordinal >= fieldCount_) {
    throw ArgumentOutOfRangeException("Field ordinal " + std::to_string(ordinal) + " is out of range");
  }
}

void DataReader::CheckRow() const {
  if (row_ < 0 || row_ >= rowCount_) {
    throw InvalidOperationException("No row is available: call Read first");
  }
}

std::string_view DataReader::GetName(int ordinal) const {
  CheckField(ordinal);
  return current_->FieldName(ordinal);
}

int DataReader::GetOrdinal(std::string_view name) const {
  // The exact pass covers all fields before case is ignored. With columns "id" and "ID", the name
  // "ID" finds field 1, while "Id" has no exact match and finds field 0.
  for (int pass = 0; pass < 2; ++pass) {
    for (int field = 0; field < FieldCount(); ++field) {
      auto fieldName = current_->FieldName(field);
      if (pass == 0 ? fieldName == name : Text::EqualsIgnoreAsciiCase(fieldName, name)) return field;
    }
  }
  throw ArgumentOutOfRangeException("Field not found: " + std::string(name));
}

Oid DataReader::GetFieldType(int ordinal) const {
  CheckField(ordinal);
  return current_->FieldType(ordinal);
}

bool DataReader::IsDBNull(int ordinal) const {
  CheckField(ordinal);
  CheckRow();
  return current_->IsNull(row_, ordinal);
}

std::string_view DataReader::GetText(int ordinal) const {
  CheckField(ordinal);
  CheckRow();
  const auto text = current_->Text(row_, ordinal);
  // libpq gives NULL as an empty text, so only an empty one needs asking whether it is NULL.
  if (text.empty() && current_->IsNull(row_, ordinal)) {
    throw InvalidOperationException("Field '" + std::string(GetName(ordinal)) + "' is NULL");
  }
  return text;
}

std::string DataReader::GetString(int ordinal) const { return std::string(GetText(ordinal)); }

bool DataReader::GetBoolean(int ordinal) const {
  auto text = GetText(ordinal);
  // The server writes a boolean as "t" or "f", and as "true" or "false" once it is cast to text.
  if (text == "t" || text == "true") return true;
  if (text == "f" || text == "false") return false;
  throw FormatException("Not a boolean: " + std::string(text));
}

int32_t DataReader::GetInt32(int ordinal) const { return ParseNumber<int32_t>(GetText(ordinal)); }
int64_t DataReader::GetInt64(int ordinal) const { return ParseNumber<int64_t>(GetText(ordinal)); }

double DataReader::GetDouble(int ordinal) const {
  auto text = GetText(ordinal);
  // PostgreSQL writes these three values as words, so they are matched before the text is parsed
  // as a number.
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  return ParseNumber<double>(text);
}

Uuid DataReader::GetGuid(int ordinal) const { return Uuid::Parse(GetText(ordinal)); }

DateTime DataReader::GetDateTime(int ordinal) const {
  std::optional<int> offset;
  auto wallClock = ParseTimestamp(GetText(ordinal), offset);
  if (!offset) return wallClock;
  // Subtracting the offset turns local time into UTC: "12:00:00+02" has offset 120 and becomes
  // 10:00:00.
  return wallClock.AddTicks(-int64_t{*offset} * DateTime::kTicksPerMinute).SpecifyKind(DateTimeKind::Utc);
}

DateTimeOffset DataReader::GetDateTimeOffset(int ordinal) const {
  // GetDateTime has already shifted a value with an offset to UTC, so offset 0 keeps the instant
  // but not the offset the server printed. A text without an offset is taken as UTC as it stands.
  return DateTimeOffset(GetDateTime(ordinal).SpecifyKind(DateTimeKind::Unspecified), 0);
}

// An SQL NULL throws in GetText, while a JSON null arrives as the text "null" and reaches the
// parser.
Json::Value DataReader::GetJson(int ordinal) const { return Json::Parse(GetText(ordinal)); }

std::vector<std::optional<std::string>> DataReader::GetTextArray(int ordinal) const {
  return ParseArrayText(GetText(ordinal));
}

}  // namespace Platform::Pg

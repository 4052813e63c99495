#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime/date_time.hpp"
#include "platform/pg/db_type.hpp"
#include "platform/pg/value.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

/// A named value for a command: `Name` is the placeholder as written in the SQL, at-sign included.
/// A value left absent (`Platform::Pg::Value()`) is refused when the command runs; send SQL NULL
/// as `Platform::Pg::Value::Null()`.
class Parameter {
 public:
  Parameter(std::string name, Platform::Pg::Value value, Platform::Pg::DbType type);
  Parameter(std::string name, int32_t value);
  Parameter(std::string name, const Platform::Uuid& value);
  Parameter(std::string name, const Platform::DateTimeOffset& value);
  Parameter(std::string name, bool value);
  Parameter(std::string name, double value);

  std::string Name;
  Platform::Pg::Value Value;
  Platform::Pg::DbType Type;
};

}  // namespace Brastoke::Shared::Infrastructure::Database

#pragma once

#include <string>

#include "platform/pg/db_type.hpp"
#include "platform/pg/value.hpp"

namespace Platform::Pg {

/// A parameter as the client sends it: the placeholder name it binds to (a leading '@' or ':' is
/// not part of the match), its value and its type (`DbType::Unknown`: the value's own type).
struct DbParameter {
  std::string ParameterName;
  Pg::Value Value;
  DbType Type = DbType::Unknown;
};

}  // namespace Platform::Pg

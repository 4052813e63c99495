#pragma once

#include <cstdint>

namespace Platform::Pg {

/// A PostgreSQL object identifier (the type of a parameter or a result column); libpq's own `Oid`.
using Oid = unsigned int;

/// PostgreSQL parameter types. An array is `DbType::Array | element`.
enum class DbType : int32_t {
  Unknown = 0,
  Boolean = 2,
  Double = 8,
  Integer = 9,
  Bigint = 1,
  Text = 19,
  Timestamp = 21,
  TimestampTz = 26,
  Uuid = 27,
  Json = 35,
  Jsonb = 36,
  Array = INT32_MIN,
};

constexpr DbType operator|(DbType a, DbType b) {
  return static_cast<DbType>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

constexpr bool IsArray(DbType type) { return (static_cast<int32_t>(type) & INT32_MIN) != 0; }

constexpr DbType ElementType(DbType type) { return static_cast<DbType>(static_cast<int32_t>(type) & INT32_MAX); }

/// The server's type OID; 0 (let the server infer) for `Unknown`. Throws `NotSupportedException`
/// for a code outside the enumeration.
Oid TypeOid(DbType type);

}  // namespace Platform::Pg

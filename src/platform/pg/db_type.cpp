/*
 * Translates a parameter's type code into the OID the server knows it by: the array bit is split
 * off, the remaining element is looked up in a single table, and the bit then picks the scalar or
 * the array column.
 */
#include "platform/pg/db_type.hpp"

#include <libpq-fe.h>

#include <string>
#include <type_traits>

#include "platform/errors/exceptions.hpp"

namespace Platform::Pg {

// The header spells out its own Oid without including libpq, so the build stops here if libpq's
// type differs.
static_assert(std::is_same_v<Oid, ::Oid>);
namespace {

struct TypeOids {
  DbType Type;
  Oid Scalar;
  Oid Array;
};

constexpr TypeOids kTypeOids[] = {
    {DbType::Unknown, 0, 0},         {DbType::Boolean, 16, 1000},      {DbType::Double, 701, 1022},
    {DbType::Integer, 23, 1007},     {DbType::Bigint, 20, 1016},       {DbType::Text, 25, 1009},
    {DbType::Timestamp, 1114, 1115}, {DbType::TimestampTz, 1184, 1185}, {DbType::Uuid, 2950, 2951},
    {DbType::Json, 114, 199},        {DbType::Jsonb, 3802, 3807},
};

}  // namespace

// Array | Integer is looked up as Integer and gives 1007, plain Integer gives 23. Array alone
// leaves element 0, matches Unknown and gives 0.
Oid TypeOid(DbType type) {
  auto element = ElementType(type);
  for (const auto& entry : kTypeOids) {
    if (entry.Type == element) return IsArray(type) ? entry.Array : entry.Scalar;
  }
  throw NotSupportedException("Unsupported PostgreSQL parameter type code " +
                              std::to_string(static_cast<int32_t>(type)));
}

}  // namespace Platform::Pg

/*
 * Builds named command values; the two-argument constructors delegate to the first one and fix the
 * database type from the C++ type, so it need not be derived from the value later.
 */
#include "shared/infrastructure/database/parameter.hpp"

namespace Brastoke::Shared::Infrastructure::Database {

using Platform::Pg::DbType;

Parameter::Parameter(std::string name, Platform::Pg::Value value, DbType type)
    : Name(std::move(name)), Value(std::move(value)), Type(type) {}
// A 64-bit integer matches the int32_t, bool and double forms equally well and does not compile;
// use the three-argument form.
Parameter::Parameter(std::string name, int32_t value) : Parameter(std::move(name), value, DbType::Integer) {}
Parameter::Parameter(std::string name, const Platform::Uuid& value) : Parameter(std::move(name), value, DbType::Uuid) {}
Parameter::Parameter(std::string name, const Platform::DateTimeOffset& value)
    : Parameter(std::move(name), value, DbType::TimestampTz) {}
Parameter::Parameter(std::string name, bool value) : Parameter(std::move(name), value, DbType::Boolean) {}
Parameter::Parameter(std::string name, double value) : Parameter(std::move(name), value, DbType::Double) {}

}  // namespace Brastoke::Shared::Infrastructure::Database

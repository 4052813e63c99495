/*
 * Generates an enum from one member list, in which None is 0 and each scalar kind has an odd
 * number with its array kind one higher, so Date is 1 and DateArray 2.
 */
#pragma once

#include <array>
#include <span>

#include "platform/text/enum_names.hpp"

namespace Brastoke::Shared::Domains::Entities {

/// The value type of a key or filter column.
#define BRASTOKE_PROPERTY_TYPE_MEMBERS(X) \
  X(None, 0) \
  X(Date, 1) \
  X(DateArray, 2) \
  X(DateTime, 3) \
  X(DateTimeArray, 4) \
  X(Number, 5) \
  X(NumberArray, 6) \
  X(Integer, 7) \
  X(IntegerArray, 8) \
  X(Ulid, 9) \
  X(UlidArray, 10) \
  X(Guid, 11) \
  X(GuidArray, 12) \
  X(String, 13) \
  X(StringArray, 14) \
  X(Boolean, 15) \
  X(BooleanArray, 16)
PLATFORM_NAMED_ENUM(PropertyType, int, BRASTOKE_PROPERTY_TYPE_MEMBERS)
#undef BRASTOKE_PROPERTY_TYPE_MEMBERS

}  // namespace Brastoke::Shared::Domains::Entities

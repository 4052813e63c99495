/*
 * Lists the value types a column can have and maps each to its name through a table that
 * EnumMembersOf exposes.
 */
#pragma once

#include <array>
#include <span>

#include "platform/text/enum_names.hpp"

namespace Brastoke::Shared::Domains::Entities {

/// The value type of a key or filter column.
enum class PropertyType {
  // After None come eight pairs, a scalar at an odd number and its array form one higher: Date is
  // 1 and DateArray 2, Boolean 15 and BooleanArray 16. Inserting a type in the middle would shift
  // or break this pattern.
  None = 0,
  Date = 1,
  DateArray = 2,
  DateTime = 3,
  DateTimeArray = 4,
  Number = 5,
  NumberArray = 6,
  Integer = 7,
  IntegerArray = 8,
  Ulid = 9,
  UlidArray = 10,
  Guid = 11,
  GuidArray = 12,
  String = 13,
  StringArray = 14,
  Boolean = 15,
  BooleanArray = 16,
};

// Holds 17 rows, None plus eight pairs; a new type needs a row and a larger size.
inline constexpr std::array<Platform::Text::EnumMember<PropertyType>, 17> kPropertyTypeMembers{{
    {"None", PropertyType::None},
    {"Date", PropertyType::Date},
    {"DateArray", PropertyType::DateArray},
    {"DateTime", PropertyType::DateTime},
    {"DateTimeArray", PropertyType::DateTimeArray},
    {"Number", PropertyType::Number},
    {"NumberArray", PropertyType::NumberArray},
    {"Integer", PropertyType::Integer},
    {"IntegerArray", PropertyType::IntegerArray},
    {"Ulid", PropertyType::Ulid},
    {"UlidArray", PropertyType::UlidArray},
    {"Guid", PropertyType::Guid},
    {"GuidArray", PropertyType::GuidArray},
    {"String", PropertyType::String},
    {"StringArray", PropertyType::StringArray},
    {"Boolean", PropertyType::Boolean},
    {"BooleanArray", PropertyType::BooleanArray},
}};
constexpr std::span<const Platform::Text::EnumMember<PropertyType>> EnumMembersOf(PropertyType) {
  return kPropertyTypeMembers;
}

}  // namespace Brastoke::Shared::Domains::Entities

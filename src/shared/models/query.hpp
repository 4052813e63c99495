/*
 * Models the filter of a request as a tree: a Query can hold child nodes under And and Or and a
 * single Filter of its own, and a Filter compares one field with a value. The operator table pairs
 * each comparison with its text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/text/enum_names.hpp"
#include "shared/domains/entities/filter_value.hpp"

namespace Brastoke::Shared::Models {

/// Comparison of a filter as requests name it. `not_` is the member named "not" (a C++ keyword).
enum class ComparationOperator : std::int32_t {
  none = 0,
  lt = 1,
  le = 2,
  eq = 3,
  ne = 4,
  ge = 5,
  gt = 6,
  not_ = 7,
  contains = 8,
  icontains = 9,
  startsWith = 10,
  istartsWith = 11,
  endsWith = 12,
  iendsWith = 13,
};

// The size is written out, so a new enumerator needs both a row here and a higher count; a row too
// many does not compile, and a count too high leaves an entry without a name.
inline constexpr std::array<Platform::Text::EnumMember<ComparationOperator>, 14> kComparationOperatorMembers{{
    {"none", ComparationOperator::none},
    {"lt", ComparationOperator::lt},
    {"le", ComparationOperator::le},
    {"eq", ComparationOperator::eq},
    {"ne", ComparationOperator::ne},
    {"ge", ComparationOperator::ge},
    {"gt", ComparationOperator::gt},
    {"not", ComparationOperator::not_},
    {"contains", ComparationOperator::contains},
    {"icontains", ComparationOperator::icontains},
    {"startsWith", ComparationOperator::startsWith},
    {"istartsWith", ComparationOperator::istartsWith},
    {"endsWith", ComparationOperator::endsWith},
    {"iendsWith", ComparationOperator::iendsWith},
}};
constexpr std::span<const Platform::Text::EnumMember<ComparationOperator>> EnumMembersOf(
    ComparationOperator) {
  return kComparationOperatorMembers;
}

class Filter {
 public:
  std::optional<std::string> Field;
  ComparationOperator Operator = ComparationOperator::eq;
  Domains::Entities::FilterValue Value;

  bool operator==(const Filter&) const = default;
};

/// A node of the filter tree. Absent lists differ from empty ones.
struct Query {
  // The vector makes the recursion possible: it may be declared while Query is still incomplete,
  // which an optional holding a Query directly could not.
  std::optional<std::vector<Query>> And;
  std::optional<std::vector<Query>> Or;
  std::optional<Models::Filter> Filter;

  // Compares the whole tree, and the order of the children counts.
  bool operator==(const Query&) const = default;
};

}  // namespace Brastoke::Shared::Models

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
#define BRASTOKE_MODEL_OPERATOR_MEMBERS(X) \
  X(none, 0) \
  X(lt, 1) \
  X(le, 2) \
  X(eq, 3) \
  X(ne, 4) \
  X(ge, 5) \
  X(gt, 6) \
  X(not_, 7) \
  X(contains, 8) \
  X(icontains, 9) \
  X(startsWith, 10) \
  X(istartsWith, 11) \
  X(endsWith, 12) \
  X(iendsWith, 13)
PLATFORM_NAMED_ENUM(ComparationOperator, std::int32_t, BRASTOKE_MODEL_OPERATOR_MEMBERS)
#undef BRASTOKE_MODEL_OPERATOR_MEMBERS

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

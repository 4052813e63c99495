#include "shared/infrastructure/validators/get_query_base_validator.hpp"

namespace Brastoke::Shared::Infrastructure::Validators {

bool HasAtMostOnePart(const std::optional<Models::Query>& query) noexcept {
  if (!query) return true;
  const int set = (query->And && !query->And->empty() ? 1 : 0) + (query->Or && !query->Or->empty() ? 1 : 0) +
                  (query->Filter ? 1 : 0);
  return set <= 1;
}

}  // namespace Brastoke::Shared::Infrastructure::Validators

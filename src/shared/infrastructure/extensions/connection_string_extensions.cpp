/*
 * Makes a connection string printable by parsing it and rendering it again, not by editing its
 * text.
 */
#include "shared/infrastructure/extensions/connection_string_extensions.hpp"

#include <algorithm>

#include "platform/pg/connection_string.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {

std::string GetSafeConnectionString(std::string_view connectionString) {
  // all_of is true for an empty range, so the empty string counts as blank too.
  const bool blank = std::all_of(connectionString.begin(), connectionString.end(),
                                 [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
  if (blank) return "";
  return Platform::Pg::ConnectionString::Parse(connectionString).Render(true);
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

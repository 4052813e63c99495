#pragma once

#include <string>
#include <string_view>

namespace Brastoke::Shared::Infrastructure::Extensions {

/// The connection string fit for printing: re-rendered with a non-empty password as "****"; the empty
/// text for a string that is empty or only white space. Throws ArgumentException when it cannot be parsed.
std::string GetSafeConnectionString(std::string_view connectionString);

}  // namespace Brastoke::Shared::Infrastructure::Extensions

#pragma once

#include <string>
#include <vector>

#include "platform/config/configuration.hpp"

namespace VeltraneApi {

/// The migration step of start-up: applies the embedded migrations to the main database
/// ("ConnectionStrings:MainConnection") and reports on standard output and in the process log. A missing
/// or empty connection string is one red line; a failed upgrade is reported, not thrown; any other
/// failure is thrown. The arguments are not used.
void Migration(const Platform::Config::Configuration& configuration, const std::vector<std::string>& args);

}  // namespace VeltraneApi

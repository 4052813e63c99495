#pragma once

#include <string>

namespace VeltraneApi {

/// The start-up banner: a line break, seven lines of block letters spelling the service name, each
/// padded to 61 characters, and the organisation line; every line ends in CR LF.
const std::string& Banner();

}  // namespace VeltraneApi

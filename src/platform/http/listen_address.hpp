#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Http {

/// One entry of the "urls" setting: "http://localhost:5000", "http://0.0.0.0:8080", "http://*:80",
/// "http://[::1]:0" (port 0: any free port).
struct ListenAddress {
  std::string host;  // "localhost", an IP address, or "*" for every interface
  std::uint16_t port = 0;
};

/// Parses a semicolon-separated list of http URLs (blanks and empty entries ignored). Throws
/// `FormatException` for an entry that is not an http URL with a host, an optional port and no path
/// beyond "/"; "https" is refused, as the server speaks plain HTTP only.
std::vector<ListenAddress> ParseListenUrls(std::string_view urls);

}  // namespace Platform::Http

#include "platform/http/listen_address.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include <optional>

#include "platform/errors/exceptions.hpp"
#include "platform/http/request.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Http {
namespace {

// The port text of "scheme://host:port/...", none when the authority names no port.
std::optional<std::string_view> PortText(std::string_view text) {
  const auto start = text.find("://");
  if (start == std::string_view::npos) return std::nullopt;
  auto authority = text.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos) return std::nullopt;
  return authority.substr(colon + 1);
}

bool IsPort(std::string_view port) {
  return !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos &&
         std::stoul(std::string(port)) <= 65535;
}

// The mistakes a URL parser would report as something else.
void CheckShape(std::string_view text) {
  if (text.find(',') != std::string_view::npos) {
    throw FormatException(fmt::format("'{}': separate listening URLs with ';', not ','.", text));
  }
  if (const auto port = PortText(text); port && !IsPort(*port)) {
    throw FormatException(fmt::format("'{}': invalid port '{}' (a number from 0 to 65535).", text, *port));
  }
}

ListenAddress ParseOne(std::string_view text) {
  CheckShape(text);
  const auto url = boost::urls::parse_absolute_uri(text);
  if (!url) throw FormatException(fmt::format("'{}' is not a valid listening URL.", text));
  if (!Text::EqualsIgnoreAsciiCase(url->scheme(), "http")) {
    throw FormatException(fmt::format("'{}': only http URLs can be listened on.", text));
  }
  if (!url->encoded_path().empty() && url->encoded_path() != "/") {
    throw FormatException(fmt::format("'{}': a listening URL cannot have a path.", text));
  }
  if (url->has_query() || url->has_fragment() || url->has_userinfo()) {
    throw FormatException(fmt::format("'{}' is not a valid listening URL.", text));
  }
  ListenAddress address;
  if (url->host_type() == boost::urls::host_type::ipv6) {
    address.host = std::string(url->encoded_host_address());
  } else {
    address.host = std::string(url->encoded_host());
  }
  if (address.host.empty()) throw FormatException(fmt::format("'{}': a listening URL needs a host.", text));
  if (address.host == "+") address.host = "*";
  const std::string_view port = url->has_port() ? url->port() : "80";
  if (!IsPort(port)) throw FormatException(fmt::format("'{}': invalid port '{}' (a number from 0 to 65535).", text, port));
  address.port = static_cast<std::uint16_t>(std::stoul(std::string(port)));
  return address;
}

}  // namespace

std::vector<ListenAddress> ParseListenUrls(std::string_view urls) {
  std::vector<ListenAddress> addresses;
  while (!urls.empty()) {
    const auto end = urls.find(';');
    const auto entry = Text::Trim(urls.substr(0, end), kOptionalWhiteSpace);
    // The last entry leaves an empty view, which ends the loop.
    urls = end == std::string_view::npos ? std::string_view() : urls.substr(end + 1);
    if (!entry.empty()) addresses.push_back(ParseOne(entry));
  }
  return addresses;
}

}  // namespace Platform::Http

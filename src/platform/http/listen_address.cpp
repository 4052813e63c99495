/*
 * Splits a list of URLs at semicolons and turns each non-blank entry into a host and port. One bad
 * entry throws, so no partial list is returned.
 */
#include "platform/http/listen_address.hpp"

#include <boost/url/parse.hpp>
#include <fmt/format.h>

#include "platform/errors/exceptions.hpp"
#include "platform/http/request.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Http {
namespace {

ListenAddress ParseOne(std::string_view text) {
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
  // An IPv6 host is taken without its brackets, "[::1]" as "::1"; other hosts are kept as written.
  if (url->host_type() == boost::urls::host_type::ipv6) {
    address.host = std::string(url->encoded_host_address());
  } else {
    address.host = std::string(url->encoded_host());
  }
  if (address.host.empty()) throw FormatException(fmt::format("'{}': a listening URL needs a host.", text));
  // Both wildcard spellings end up as "*", so users of the address need to know only one.
  if (address.host == "+") address.host = "*";
  const std::string_view port = url->has_port() ? url->port() : "80";
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
      std::stoul(std::string(port)) > 65535) {
    throw FormatException(fmt::format("'{}': invalid port.", text));
  }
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

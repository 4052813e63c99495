#include "platform/http/request.hpp"

#include <boost/url/pct_string_view.hpp>

#include "platform/http/router.hpp"
#include "platform/text/text_case.hpp"

namespace Platform::Http {

// Pops from the back because a vector promises no order when it destroys its elements; an item may
// thus rely on those added before it.
RequestItems::~RequestItems() {
  while (!items_.empty()) items_.pop_back();
}

void RequestItems::Erase(std::type_index type) {
  std::erase_if(items_, [type](const auto& item) { return item.first == type; });
}

// message_ points into owned_, which works because owned_ is declared, and so initialized, first.
// bodyRead_ starts true, so ReadBodyAsync never reaches the null source_.
Request::Request(Message message, std::string connectionId)
    : owned_(std::move(message)), message_(&*owned_), bodyRead_(true), connectionId_(std::move(connectionId)) {}

Request::Request(Message& message, BodySource& source, std::string connectionId)
    : message_(&message), source_(&source), connectionId_(std::move(connectionId)) {}

bool IsAbsoluteFormTarget(std::string_view target) noexcept {
  const auto scheme = target.find("://");
  if (scheme == std::string_view::npos) return false;
  return Text::EqualsIgnoreAsciiCase(target.substr(0, scheme), "http") ||
         Text::EqualsIgnoreAsciiCase(target.substr(0, scheme), "https");
}

namespace {

// The path and query of a target, as origin form has them.
std::string_view OriginForm(std::string_view target) noexcept {
  if (!IsAbsoluteFormTarget(target)) return target;
  const auto end = target.find_first_of("/?", target.find("://") + 3);
  return end == std::string_view::npos ? std::string_view() : target.substr(end);
}

}  // namespace

std::string_view Request::Path() const noexcept {
  const auto origin = OriginForm(Target());
  const auto path = origin.substr(0, origin.find('?'));
  return path.empty() ? std::string_view("/") : path;
}

std::string_view Request::QueryString() const noexcept {
  const auto target = OriginForm(Target());
  const auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

namespace {

// Lenient like browsers and common servers: an invalid escape stays as it was sent.
std::string DecodeQueryComponent(std::string_view text) {
  const auto valid = boost::urls::make_pct_string_view(text);
  // One bad escape leaves the whole component undecoded: "a+%zz" keeps its plus as well.
  if (!valid) return std::string(text);
  return valid->decode(boost::urls::encoding_opts(true));
}

NameValues ParseQuery(std::string_view query) {
  NameValues parameters;
  while (!query.empty()) {
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays data and never
    // separates.
    const auto end = query.find('&');
    const auto pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
      parameters.emplace_back(DecodeQueryComponent(pair), std::string());
    } else {
      // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c".
      parameters.emplace_back(DecodeQueryComponent(pair.substr(0, equals)),
                              DecodeQueryComponent(pair.substr(equals + 1)));
    }
  }
  return parameters;
}

}  // namespace

const NameValues& Request::QueryParameters() const {
  if (!query_) query_ = ParseQuery(QueryString());
  return *query_;
}

std::vector<std::string_view> Request::QueryValues(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [key, value] : QueryParameters()) {
    if (Text::EqualsIgnoreAsciiCase(key, name)) values.emplace_back(value);
  }
  return values;
}

std::optional<std::string_view> Request::Header(std::string_view name) const {
  const auto found = Headers().find(name);
  if (found == Headers().end()) return std::nullopt;
  return std::string_view(found->value());
}

std::optional<std::string> Request::JoinedHeader(std::string_view name) const {
  auto [begin, end] = Headers().equal_range(name);
  if (begin == end) return std::nullopt;
  std::string joined(begin->value());
  for (++begin; begin != end; ++begin) joined.append(",").append(begin->value());
  return joined;
}

bool Request::CanHaveBody() const {
  if (message_->chunked()) return true;
  const auto length = Header("Content-Length");
  // Looks for a character other than "0" instead of parsing, so no length can overflow: "000"
  // means no body, "10" means one.
  return length && length->find_first_not_of('0') != std::string_view::npos;
}

boost::asio::awaitable<std::string_view> Request::ReadBodyAsync() {
  if (bodyError_) std::rethrow_exception(bodyError_);
  if (!bodyRead_) {
    try {
      co_await source_->ReadBodyAsync();
      bodyRead_ = true;
    } catch (...) {
      // Kept so that later calls rethrow the same failure instead of asking the source again.
      bodyError_ = std::current_exception();
      throw;
    }
  }
  co_return std::string_view(message_->body());
}

void Request::SelectEndpoint(const Endpoint* endpoint, NameValues routeValues) {
  endpoint_ = endpoint;
  routeValues_ = std::move(routeValues);
}

std::optional<std::string_view> Request::RouteValue(std::string_view name) const {
  for (const auto& [key, value] : routeValues_) {
    if (Text::EqualsIgnoreAsciiCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

std::string_view Request::RouteTemplate() const noexcept {
  return endpoint_ != nullptr ? std::string_view(endpoint_->Template().Text()) : std::string_view();
}

bool PathStartsWithSegments(std::string_view path, std::string_view segment) noexcept {
  if (path.size() < segment.size() || !Text::EqualsIgnoreAsciiCase(path.substr(0, segment.size()), segment)) return false;
  // The size check above leaves only equal or longer paths, so the index is in range.
  return path.size() == segment.size() || path[segment.size()] == '/';
}

}  // namespace Platform::Http

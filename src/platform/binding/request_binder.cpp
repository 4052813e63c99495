#include "platform/binding/request_binder.hpp"

#include "platform/http/http_exceptions.hpp"
#include "platform/http/media_type.hpp"
#include "platform/text/charset.hpp"
#include "platform/text/text_case.hpp"

namespace Platform::Binding {
namespace {

constexpr std::string_view kGuid = "Guid";
constexpr std::string_view kQueryString = "query string";
constexpr unsigned kUnsupportedMediaType = 415;

}  // namespace

std::string_view RequestBinder::RouteValue(std::string_view name) {
  if (const auto value = request_.RouteValue(name)) return *value;
  failed_ = true;
  reporter_.RequiredParameterNotProvided("string", name, "route");
  return {};
}

std::optional<std::string> RequestBinder::QueryText(std::string_view name) const {
  const auto values = request_.QueryValues(name);
  if (values.empty() || (values.size() == 1 && values.front().empty())) return std::nullopt;
  if (values.size() == 1) return std::string(values.front());
  std::string joined;
  for (const auto value : values) {
    if (value.empty()) continue;
    if (!joined.empty()) joined.push_back(',');
    joined.append(value);
  }
  return joined;
}

Uuid RequestBinder::RequiredQueryUuid(std::string_view name) {
  const auto text = QueryText(name);
  if (!text) {
    failed_ = true;
    reporter_.RequiredParameterNotProvided(kGuid, name, kQueryString);
    return {};
  }
  if (text->empty()) return {};
  if (const auto parsed = Uuid::TryParse(*text)) return *parsed;
  failed_ = true;
  reporter_.ParameterBindingFailed(kGuid, name, *text);
  return {};
}

std::optional<Uuid> RequestBinder::OptionalQueryUuid(std::string_view name) {
  const auto text = QueryText(name);
  if (!text || text->empty()) return std::nullopt;
  const auto parsed = Uuid::TryParse(*text);
  if (!parsed) failed_ = true;
  return parsed;
}

boost::asio::awaitable<std::optional<std::string_view>> RequestBinder::ReadJsonBodyAsync() {
  const auto contentType = request_.Header("Content-Type");
  if (!contentType || !Http::IsJsonMediaType(*contentType)) {
    status_ = kUnsupportedMediaType;
    reporter_.UnexpectedJsonContentType(contentType);
    co_return std::nullopt;
  }
  const auto charset = Http::MediaTypeCharset(*contentType);
  const bool utf8 = !charset || Text::EqualsIgnoreAsciiCase(*charset, "utf-8");
  if (!utf8 && !Text::IsSupportedCharset(*charset)) {
    throw NotSupportedException("'" + std::string(*charset) + "' is not a supported encoding name.");
  }
  try {
    const auto body = co_await request_.ReadBodyAsync();
    if (utf8) co_return body;
    decoded_ = *Text::DecodeToUtf8(*charset, body);
    co_return std::string_view(decoded_);
  } catch (const Http::BadHttpRequestException& error) {
    status_ = error.StatusCode();
    reporter_.RequestBodyIOException(error);
  } catch (const Http::IOException& error) {
    reporter_.RequestBodyIOException(error);
  } catch (const Http::ConnectionAbortedException& error) {
    reporter_.RequestBodyIOException(error);
  }
  co_return std::nullopt;
}

Http::Response RequestBinder::Failure() const { return Http::Response(static_cast<boost::beast::http::status>(status_)); }

}  // namespace Platform::Binding

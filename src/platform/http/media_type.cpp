#include "platform/http/media_type.hpp"

#include "platform/http/request.hpp"
#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Http {
namespace {

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // Bytes outside ASCII fail whether char is signed or not: they are either negative or at least
    // 127.
    if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsJsonMediaType(std::string_view contentType) noexcept {
  const auto mediaType = Text::Trim(contentType.substr(0, contentType.find(';')), kOptionalWhiteSpace);
  const auto slash = mediaType.find('/');
  if (slash == std::string_view::npos) return false;
  const auto type = mediaType.substr(0, slash);
  const auto subtype = mediaType.substr(slash + 1);
  if (!IsToken(type) || !IsToken(subtype)) return false;
  if (Text::EqualsIgnoreAsciiCase(type, "application") && Text::EqualsIgnoreAsciiCase(subtype, "json")) return true;
  constexpr std::string_view kSuffix = "+json";
  // The subtype must be longer than the suffix: "problem+json" passes, "+json" alone does not.
  return subtype.size() > kSuffix.size() && Text::EqualsIgnoreAsciiCase(subtype.substr(subtype.size() - kSuffix.size()), kSuffix);
}

std::optional<std::string_view> MediaTypeCharset(std::string_view contentType) noexcept {
  for (auto at = contentType.find(';'); at != std::string_view::npos;) {
    const auto next = contentType.find(';', at + 1);
    const auto parameter = contentType.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    at = next;
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (!Text::EqualsIgnoreAsciiCase(Text::Trim(parameter.substr(0, equals), kOptionalWhiteSpace), "charset")) continue;
    auto value = Text::Trim(parameter.substr(equals + 1), kOptionalWhiteSpace);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::nullopt;
}

}  // namespace Platform::Http

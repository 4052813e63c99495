#include "platform/http/media_type.hpp"

#include "platform/http/request.hpp"

namespace Platform::Http {
namespace {

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c <= ' ' || c >= 127 || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsJsonMediaType(std::string_view contentType) noexcept {
  const auto mediaType = Trim(contentType.substr(0, contentType.find(';')));
  const auto slash = mediaType.find('/');
  if (slash == std::string_view::npos) return false;
  const auto type = mediaType.substr(0, slash);
  const auto subtype = mediaType.substr(slash + 1);
  if (!IsToken(type) || !IsToken(subtype)) return false;
  if (EqualsIgnoreCase(type, "application") && EqualsIgnoreCase(subtype, "json")) return true;
  constexpr std::string_view kSuffix = "+json";
  return subtype.size() > kSuffix.size() && EqualsIgnoreCase(subtype.substr(subtype.size() - kSuffix.size()), kSuffix);
}

}  // namespace Platform::Http

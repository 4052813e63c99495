#include "plugins/authentications/basic_authentication/basic_authentication_handler.hpp"

#include "platform/text/encoding.hpp"
#include "platform/text/value_text.hpp"

namespace Brastoke::Pluggins::Authentications::BasicAuthentication {

namespace Http = Platform::Http;

namespace {

constexpr std::string_view kLocalAuthority = "LOCAL AUTHORITY";
constexpr std::string_view kTokenCharacters =
    "!#$%&'*+-.^_`|~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The parameter of "scheme [parameter]": the scheme must be a token; the parameter is what follows the
// white space after it (empty when there is none). None when the header has another shape.
std::optional<std::string_view> ParameterOf(std::string_view header) {
  header = Platform::Text::Trim(header, Http::kOptionalWhiteSpace);
  const auto schemeEnd = std::min(header.find_first_not_of(kTokenCharacters), header.size());
  if (schemeEnd == 0) return std::nullopt;
  const auto rest = header.substr(schemeEnd);
  if (rest.empty()) return rest;
  if (Http::kOptionalWhiteSpace.find(rest.front()) == std::string_view::npos) return std::nullopt;
  return Platform::Text::Trim(rest, Http::kOptionalWhiteSpace);
}

// The decoded "user:password" text of the header; none when the header is not one.
std::optional<std::string> CredentialsOf(std::string_view header) {
  const auto parameter = ParameterOf(header);
  if (!parameter) return std::nullopt;
  const auto bytes = Platform::Text::DecodeBase64(*parameter);
  if (!bytes) return std::nullopt;
  return Platform::Text::ToUtf8WithReplacement(*bytes);
}

// Takes as long for every pair of texts of the same lengths, so the time of an answer tells nothing of how
// much of a guess was right.
bool FixedTimeEquals(std::string_view given, const std::optional<std::string>& expected) {
  if (!expected) return false;
  const std::size_t length = std::max(given.size(), expected->size());
  unsigned difference = given.size() == expected->size() ? 0u : 1u;
  for (std::size_t i = 0; i < length; ++i) {
    const auto left = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
    const auto right = i < expected->size() ? static_cast<unsigned char>((*expected)[i]) : 0u;
    difference |= left ^ right;
  }
  return difference == 0;
}

Http::AuthenticationTicket TicketFor(std::string user) {
  Http::ClaimsIdentity identity;
  identity.AuthenticationType = std::string(kBasicAuthenticationScheme);
  identity.Claims.push_back({std::string(Http::kNameClaimType), std::move(user), std::string(Http::kStringClaimValueType),
                             std::string(kLocalAuthority), std::string(kLocalAuthority)});
  return {std::move(identity), std::string(kBasicAuthenticationScheme)};
}

}  // namespace

BasicAuthenticationHandler::BasicAuthenticationHandler(const Platform::Config::Configuration& configuration)
    : settings_(BasicAuthentication(configuration).Settings()) {}

std::string_view BasicAuthenticationHandler::LogCategory() const {
  return "Brastoke.Pluggins.Authentications.BasicAuthentication.BasicAuthenticationHandler";
}

Http::AuthenticateResult BasicAuthenticationHandler::Authenticate(const std::optional<std::string>& authorization) const {
  if (!authorization) return Http::AuthenticateResult::Fail("Missing Authorization Header");
  const auto credentials = CredentialsOf(*authorization);
  const auto colon = credentials ? credentials->find(':') : std::string::npos;
  if (colon == std::string::npos) return Http::AuthenticateResult::Fail("Invalid Authorization Header");
  const std::string_view user = std::string_view(*credentials).substr(0, colon);
  const std::string_view password = std::string_view(*credentials).substr(colon + 1);
  const bool userMatches = FixedTimeEquals(user, settings_.Username);
  const bool passwordMatches = FixedTimeEquals(password, settings_.Password);
  if (!(userMatches & passwordMatches)) return Http::AuthenticateResult::Fail("Invalid Username or Password");
  return Http::AuthenticateResult::Success(TicketFor(std::string(user)));
}

boost::asio::awaitable<Http::AuthenticateResult> BasicAuthenticationHandler::HandleAuthenticateAsync(Http::Request& request) {
  co_return Authenticate(request.JoinedHeader("Authorization"));
}

}  // namespace Brastoke::Pluggins::Authentications::BasicAuthentication

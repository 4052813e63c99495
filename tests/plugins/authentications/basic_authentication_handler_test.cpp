/*
 * Feeds Authorization headers to the Basic authentication handler and checks the success or exact
 * failure message of each, then checks how the plugin decides that it is enabled and what it
 * registers. Configuration is built in memory for every test. Failures fall into three groups: no
 * header, a header that cannot be read, and readable credentials that do not match.
 */
#include "plugins/authentications/basic_authentication/basic_authentication_handler.hpp"

#include <gtest/gtest.h>

#include "plugins/authentications/basic_authentication/basic_authentication_pluggin.hpp"

namespace {

using namespace Brastoke::Pluggins::Authentications::BasicAuthentication;

// Keys use colons to separate section levels, as in "Authentication:Basic:Username".
std::shared_ptr<Platform::Config::Configuration> Settings(std::vector<std::pair<std::string, std::string>> values) {
  return Platform::Config::ConfigurationBuilder().AddInMemory(std::move(values)).Build();
}

// "user:pa:ss" and friends, in Base64.
constexpr std::string_view kRight = "dXNlcjpwYTpzcw==";          // user:pa:ss
constexpr std::string_view kWrongCase = "VXNlcjpwYTpzcw==";      // User:pa:ss
constexpr std::string_view kNoColon = "dXNlcnBhc3M=";            // userpass
// Valid Base64 with a colon in it, so the case gets past the header checks and fails on the
// credentials.
constexpr std::string_view kNotUtf8 = "dXNl/zpwYTpzcw==";        // use\xFF:pa:ss
constexpr std::string_view kUserOnly = "dXNlcjo=";               // user:
constexpr std::string_view kEmpty = "";

std::string Header(std::string_view scheme, std::string_view parameter) {
  // An empty parameter also drops the space, leaving just the scheme word.
  return std::string(scheme) + (parameter.empty() ? "" : " ") + std::string(parameter);
}

TEST(BasicAuthenticationHandler, DecidesEveryHeaderShape) {
  // The password itself contains a colon, so the credentials must be split at the first one:
  // "user:pa:ss" is "user" and "pa:ss". Splitting at the last would give "user:pa" and "ss".
  const auto configuration = Settings({{"Authentication:Basic:Username", "user"}, {"Authentication:Basic:Password", "pa:ss"}});
  const BasicAuthenticationHandler handler(*configuration);
  struct Case {
    std::optional<std::string> header;
    std::optional<std::string> failure;  // none: success
  };
  // 65536 characters are a multiple of four, so this is well-formed Base64, but it decodes to zero
  // bytes without a colon.
  const std::string huge = "Basic " + std::string(64 * 1024, 'A');
  const std::vector<Case> cases = {
      {std::nullopt, "Missing Authorization Header"},
      {Header("Basic", kRight), std::nullopt},
      {Header("Bearer", kRight), std::nullopt},  // the scheme word is not looked at
      {"  Basic   " + std::string(kRight) + "  ", std::nullopt},
      {Header("Basic", kWrongCase), "Invalid Username or Password"},
      {Header("Basic", kUserOnly), "Invalid Username or Password"},
      {Header("Basic", kNotUtf8), "Invalid Username or Password"},
      {Header("Basic", kNoColon), "Invalid Authorization Header"},
      {Header("Basic", kEmpty), "Invalid Authorization Header"},
      {Header("Basic", "not base64!"), "Invalid Authorization Header"},
      {Header("Basic", std::string(kRight) + ",Basic " + std::string(kRight)), "Invalid Authorization Header"},
      {"", "Invalid Authorization Header"},
      {"B@sic " + std::string(kRight), "Invalid Authorization Header"},
      {huge, "Invalid Authorization Header"},
  };
  for (const auto& [header, failure] : cases) {
    const auto result = handler.Authenticate(header);
    // Shortened so that a failure on the huge header does not flood the test output.
    const std::string shown = header ? header->substr(0, 40) : "(none)";
    // ASSERT leaves the test on a mismatch, which keeps the code below from reading a ticket that
    // is not there.
    ASSERT_EQ(result.Succeeded(), !failure.has_value()) << shown;
    if (failure) {
      EXPECT_EQ(result.FailureMessage(), failure) << shown;
      continue;
    }
    const auto& identity = result.Ticket()->Principal;
    EXPECT_EQ(identity.Name(), "user");
    EXPECT_EQ(identity.AuthenticationType, "BasicAuthentication");
    EXPECT_EQ(result.Ticket()->AuthenticationScheme, "BasicAuthentication");
    EXPECT_EQ(identity.Claims.at(0).Issuer, "LOCAL AUTHORITY");
    EXPECT_EQ(identity.Claims.at(0).OriginalIssuer, "LOCAL AUTHORITY");
  }
}

TEST(BasicAuthenticationHandler, AMissingPasswordMatchesNothingNotEvenAnEmptyOne) {
  // With no password configured, "user:" must be refused, although its password part is empty; an
  // absent setting is not the same as an empty one.
  const auto configuration = Settings({{"Authentication:Basic:Username", "user"}});
  const BasicAuthenticationHandler handler(*configuration);
  EXPECT_EQ(handler.Authenticate(Header("Basic", kUserOnly)).FailureMessage(), "Invalid Username or Password");
  // Here the password is set to an empty text and the same header succeeds. The keys differ in
  // case from those above, so lookup must ignore case.
  const auto empty = Settings({{"Authentication:Basic:username", "user"}, {"Authentication:Basic:PASSWORD", ""}});
  EXPECT_TRUE(BasicAuthenticationHandler(*empty).Authenticate(Header("Basic", kUserOnly)).Succeeded());
}

TEST(BasicAuthenticationPluggin, IsEnabledByTheSectionWhateverItHolds) {
  // A value on the section itself or any key below it is enough, in any letter case; a
  // neighbouring section is not.
  const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, bool>> cases = {
      {{}, false},
      {{{"Authentication:Other", "x"}}, false},
      {{{"Authentication:Basic", "on"}}, true},
      {{{"Authentication:Basic:Username", "user"}}, true},
      {{{"authentication:basic:password", "p"}}, true},
  };
  for (const auto& [values, enabled] : cases) {
    const auto configuration = Settings(values);
    const BasicAuthenticationPluggin pluggin(*configuration);
    EXPECT_EQ(pluggin.Enabled(), enabled) << values.size();
    Platform::Http::AuthenticationServices services;
    // Registration happens for disabled cases too, so the policy and scheme expected below do not
    // depend on Enabled.
    pluggin.RegisterPluggin(services);
    EXPECT_EQ(services.Policy("AnyAuth").AuthenticationSchemes, std::vector<std::string>{"BasicAuthentication"});
    EXPECT_NE(services.Scheme("BasicAuthentication")(), nullptr);
  }
}

}  // namespace

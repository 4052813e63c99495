/*
 * Checks route matching as a plain question of verb, path and content type, without running a
 * handler or opening a connection. The fixture maps overlapping groups into one router, and the
 * tests ask which endpoint wins, which route values come out, and which kind of miss is reported.
 * Group policies are then read from the matched endpoints. The last tests take template parsing,
 * JSON media types and path splitting on their own.
 */
#include "platform/http/router.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/http/media_type.hpp"

namespace {

using namespace Platform::Http;
using beast_http::verb;

// Mapping a route needs a handler, but these tests only match and do not call it.
Handler Nothing() {
  return [](Request&) -> boost::asio::awaitable<Response> { co_return Response(); };
}

// The service's own route table: three groups whose prefixes overlap through the {slug} parameter.
class ServiceRoutes : public ::testing::Test {
 protected:
  ServiceRoutes() {
    router_.MapGet("/metrics", Nothing());
    router_.MapGet("/doc", Nothing());
    auto schema = router_.MapGroup("api/v1/schema");
    schema.MapPost("/create", Nothing()).AcceptsJson();
    schema.MapPost("/update", Nothing()).AcceptsJson();
    // Shares its shape with the POST routes beside it, so a GET for "/create" or "/get" in this
    // group lands here with that word as the id.
    schema.MapGet("/{id}", Nothing());
    schema.MapPost("/get", Nothing()).AcceptsJson();
    auto definition = router_.MapGroup("api/v1/entity-definition");
    definition.MapPost("/create", Nothing()).AcceptsJson();
    definition.MapPost("/update", Nothing()).AcceptsJson();
    definition.MapPost("/get", Nothing()).AcceptsJson();
    auto instance = router_.MapGroup("api/v1/{slug}");
    instance.MapPost("/create", Nothing()).AcceptsJson();
    instance.MapPost("/update", Nothing()).AcceptsJson();
    instance.MapGet("/get", Nothing());
    instance.MapPost("/get", Nothing()).AcceptsJson();
    instance.MapPost("/export", Nothing()).AcceptsJson();
    // Comes after the group's endpoints on purpose of order: the policy has to reach routes that
    // are already mapped.
    instance.RequireAuthorization("AnyAuth");
  }
  Router router_;
};

struct MatchCase {
  // The first three fields are the input to Match and the last three are what it must give back.
  verb method;
  const char* path;
  const char* contentType;  // null: no header
  RouteMatchKind kind;
  const char* route;  // expected template when matched
  const char* slug;   // expected route value "slug", null when none
};

// The verb filters first: GET on schema/create skips the POST literal and falls to {id}. Among the
// routes left, literals beat parameters. The content type is judged last, so text/plain to
// "/metrics" by POST is a wrong verb and not a wrong media type.
TEST_F(ServiceRoutes, SelectsByVerbThenPrecedenceThenContentType) {
  // A null content type passes on the JSON routes too, as the export row shows. The double slash
  // in "/api/v1//get" leaves an empty segment, which does not fill {slug}, so the path is not
  // found.
  const MatchCase cases[] = {
      {verb::post, "/api/v1/schema/create", "application/json", RouteMatchKind::Matched, "api/v1/schema/create", nullptr},
      {verb::post, "/api/v1/entity-definition/get", nullptr, RouteMatchKind::Matched, "api/v1/entity-definition/get",
       nullptr},
      {verb::post, "/api/v1/people/create", "application/json", RouteMatchKind::Matched, "api/v1/{slug}/create",
       "people"},
      // The schema group has no export route, so the slug group takes it.
      {verb::post, "/api/v1/schema/export", nullptr, RouteMatchKind::Matched, "api/v1/{slug}/export", "schema"},
      // GET of /get under schema: the literal "schema" outranks {slug}; {id} takes "get".
      {verb::get, "/api/v1/schema/get", nullptr, RouteMatchKind::Matched, "api/v1/schema/{id}", nullptr},
      {verb::get, "/api/v1/entity-definition/get", nullptr, RouteMatchKind::Matched, "api/v1/{slug}/get",
       "entity-definition"},
      {verb::get, "/api/v1/schema/0190d6c4-8c5e-7000-8000-000000000000", nullptr, RouteMatchKind::Matched,
       "api/v1/schema/{id}", nullptr},
      // Literals compare without regard to case, a trailing slash is ignored, values are decoded.
      {verb::get, "/API/V1/Schema/x/", nullptr, RouteMatchKind::Matched, "api/v1/schema/{id}", nullptr},
      {verb::get, "/api/v1/my%20things/get", nullptr, RouteMatchKind::Matched, "api/v1/{slug}/get", "my things"},
      {verb::post, "/api/v1/a%2Fb/get", nullptr, RouteMatchKind::Matched, "api/v1/{slug}/get", "a/b"},
      {verb::post, "/api/v1/x/get", "application/problem+json", RouteMatchKind::Matched, "api/v1/{slug}/get", "x"},
      {verb::post, "/api/v1/x/get", "Application/JSON; charset=utf-8", RouteMatchKind::Matched, "api/v1/{slug}/get",
       "x"},
      // An empty Content-Type is left to the body binding.
      {verb::post, "/api/v1/x/get", "", RouteMatchKind::Matched, "api/v1/{slug}/get", "x"},
      {verb::post, "/api/v1/schema/create", "text/plain", RouteMatchKind::UnsupportedMediaType, nullptr, nullptr},
      {verb::post, "/api/v1/x/get", "application/jsonx", RouteMatchKind::UnsupportedMediaType, nullptr, nullptr},
      {verb::get, "/api/v1/schema/create", nullptr, RouteMatchKind::Matched, "api/v1/schema/{id}", nullptr},
      {verb::get, "/api/v1/x/create", nullptr, RouteMatchKind::MethodNotAllowed, nullptr, nullptr},
      {verb::delete_, "/api/v1/x/get", nullptr, RouteMatchKind::MethodNotAllowed, nullptr, nullptr},
      {verb::post, "/metrics", "text/plain", RouteMatchKind::MethodNotAllowed, nullptr, nullptr},
      {verb::get, "/api/v1/x/unknown", nullptr, RouteMatchKind::NotFound, nullptr, nullptr},
      {verb::get, "/api/v1//get", nullptr, RouteMatchKind::NotFound, nullptr, nullptr},
      {verb::get, "/", nullptr, RouteMatchKind::NotFound, nullptr, nullptr},
      {verb::get, "/metrics/extra", nullptr, RouteMatchKind::NotFound, nullptr, nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(beast_http::to_string(test.method)) + " " + test.path + " " +
                 (test.contentType != nullptr ? test.contentType : "(none)"));
    // A missing header and an empty one are different inputs: null becomes nullopt, while "" is
    // passed on as an empty value.
    const auto match = router_.Match(test.method, test.path,
                                     test.contentType != nullptr ? std::optional<std::string_view>(test.contentType)
                                                                 : std::nullopt);
    EXPECT_EQ(match.kind, test.kind);
    if (test.route != nullptr) {
      // The endpoint is dereferenced next, so a null one must end the test here.
      ASSERT_NE(match.endpoint, nullptr);
      EXPECT_EQ(match.endpoint->Template().Text(), test.route);
      // Searched by name, because a match may carry other values: the {id} routes have one but no
      // slug.
      const auto slug = std::find_if(match.routeValues.begin(), match.routeValues.end(),
                                     [](const auto& value) { return value.first == "slug"; });
      if (test.slug != nullptr) {
        ASSERT_NE(slug, match.routeValues.end());
        EXPECT_EQ(slug->second, test.slug);
      } else {
        EXPECT_EQ(slug, match.routeValues.end());
      }
    } else {
      // A miss carries no endpoint, whichever of the three kinds it is.
      EXPECT_EQ(match.endpoint, nullptr);
    }
  }
}

TEST_F(ServiceRoutes, MethodNotAllowedListsTheVerbsThatWouldMatch) {
  const auto match = router_.Match(verb::put, "/api/v1/x/get", std::nullopt);
  EXPECT_EQ(match.kind, RouteMatchKind::MethodNotAllowed);
  // The comparison depends on order, so GET has to be listed before POST.
  EXPECT_EQ(match.allowedVerbs, (std::vector<verb>{verb::get, verb::post}));
}

TEST_F(ServiceRoutes, GroupConventionsReachEndpointsMappedBeforeAndAfter) {
  auto late = router_.MapGroup("api/v2");
  late.MapGet("/one", Nothing());
  // Stands between two mappings, so "/one" shows the policy reaching back and "/inner" shows it
  // reaching forward into a nested group.
  late.RequireAuthorization("Late");
  late.MapGroup("/inner").MapGet("/two", Nothing()).RequireAuthorization("Own");
  const auto policiesOf = [&](verb method, std::string_view path) {
    const auto match = router_.Match(method, path, std::nullopt);
    // ASSERT_NE would not compile here, because it returns without a value and this lambda returns
    // a list. The null case is therefore handled again in the return.
    EXPECT_NE(match.endpoint, nullptr) << path;
    return match.endpoint != nullptr ? match.endpoint->AuthorizationPolicies() : std::vector<std::string>{};
  };
  EXPECT_EQ(policiesOf(verb::get, "/api/v1/x/get"), std::vector<std::string>{"AnyAuth"});
  // This path is won by the schema group's {id} route, so the policy of the {slug} group does not
  // apply.
  EXPECT_TRUE(policiesOf(verb::get, "/api/v1/schema/1").empty());
  EXPECT_TRUE(policiesOf(verb::get, "/metrics").empty());
  EXPECT_EQ(policiesOf(verb::get, "/api/v2/one"), std::vector<std::string>{"Late"});
  // The endpoint's own policy comes first and the one from the outer group after it.
  EXPECT_EQ(policiesOf(verb::get, "/api/v2/inner/two"), (std::vector<std::string>{"Own", "Late"}));
}

TEST(RouteTemplate, ParsesLiteralAndParameterSegments) {
  const RouteTemplate pattern("api/v1/{slug}/create");
  EXPECT_EQ(pattern.Text(), "api/v1/{slug}/create");
  EXPECT_EQ(pattern.ParameterNames(), std::vector<std::string>{"slug"});
  // The segments are api, v1, {slug} and create; the count is asserted because the next lines
  // index into them.
  ASSERT_EQ(pattern.Segments().size(), 4u);
  EXPECT_FALSE(pattern.Segments()[0].isParameter);
  EXPECT_TRUE(pattern.Segments()[2].isParameter);
  // The slash that ends the prefix and the one that starts the pattern become one. With an empty
  // prefix, as below, no leading slash remains.
  EXPECT_EQ(RouteTemplate::Combine(RouteTemplate("api/v1/schema/"), "/create").Text(), "api/v1/schema/create");
  EXPECT_EQ(RouteTemplate::Combine(RouteTemplate(""), "/metrics").Text(), "metrics");
}

TEST(RouteTemplate, RefusesMalformedPatterns) {
  // A parameter has to fill its whole segment, have a name and be closed by its brace. The last
  // pattern fails because parameter names are compared without regard to case, so id and ID are
  // duplicates.
  for (const char* text : {"a/{", "a/}", "a/{}", "a/x{id}", "a/{id}x", "a/{{id}}", "{id}/{ID}"}) {
    EXPECT_THROW(RouteTemplate{text}, Platform::ArgumentException) << text;
  }
}

TEST(MediaType, JsonIsApplicationJsonOrAPlusJsonSubtype) {
  // Parameters after the semicolon and blanks around the type do not matter. A suffix needs
  // something in front of it, so "application/+json" fails, and "/json" fails for want of a type.
  // Text after a blank is not a parameter, which rules out "application/json x".
  const std::pair<const char*, bool> cases[] = {
      {"application/json", true},          {"APPLICATION/JSON", true},
      {"application/json; charset=utf-8", true}, {" application/json ;charset=utf-16", true},
      {"application/problem+json", true},  {"application/vnd.api+JSON; v=1", true},
      {"text/x+json", true},               {"text/plain", false},
      {"application/jsonp", false},        {"application/+json", false},
      {"application", false},              {"json", false},
      {"", false},                         {"application/json x", false},
      {"/json", false},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(IsJsonMediaType(text), json) << text;
}

TEST(SplitPath, DecodesEachSegmentAndIgnoresOneTrailingSlash) {
  EXPECT_EQ(SplitPath("/"), std::vector<std::string>{});
  EXPECT_EQ(SplitPath(""), std::vector<std::string>{});
  EXPECT_EQ(SplitPath("/a/b/"), (std::vector<std::string>{"a", "b"}));
  // An empty segment in the middle is kept, so the ones after it do not move up.
  EXPECT_EQ(SplitPath("/a//b"), (std::vector<std::string>{"a", "", "b"}));
  // The path is split before it is decoded, so an escaped slash stays inside its segment and does
  // not make a new one.
  EXPECT_EQ(SplitPath("/a%2Fb/c%20d"), (std::vector<std::string>{"a/b", "c d"}));
  // An invalid escape is kept as written and is not an error.
  EXPECT_EQ(SplitPath("/bad%zz"), std::vector<std::string>{"bad%zz"});
}

}  // namespace

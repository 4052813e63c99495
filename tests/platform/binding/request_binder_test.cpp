/*
 * Runs the request binder on requests built in memory and checks what a caller can see: the bound
 * value, the failure mark with its status, and the Debug event that was logged. The fixture
 * supplies the capturing sink, the reporter that writes to it and the io_context on which the body
 * coroutine is run to its end. A reporter made with false logs a failure and lets the binder mark
 * the request; one made with true raises the failure instead, except for a failed body read, which
 * is logged in both modes. The last test calls the reporter directly, without a binder.
 */
#include "platform/binding/request_binder.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "platform/http/http_exceptions.hpp"
#include "platform/json/parser.hpp"
#include "support/capture_sink.hpp"
#include "support/run_async.hpp"

namespace {

using Platform::Uuid;
using Platform::Binding::LogOrThrowExceptionHelper;
using Platform::Binding::RequestBinder;
using Platform::Http::Request;
using Platform::Logging::LogLevel;

// Lower case with hyphens is the form in which a bound id is printed, so the other spellings in
// the tests are compared with this one.
constexpr std::string_view kId = "0190f3c2-5b1e-7c3a-9d4f-2a6b8c0e1f35";

// A missing content type or body leaves the header or payload out altogether, which differs from
// an empty one. The 11 is Beast's way of writing HTTP/1.1.
Request::Message Message(std::string target, std::optional<std::string> contentType = std::nullopt,
                         std::optional<std::string> body = std::nullopt) {
  Request::Message message(boost::beast::http::verb::post, target, 11);
  if (contentType) message.set(boost::beast::http::field::content_type, *contentType);
  if (body) {
    message.body() = *body;
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    message.prepare_payload();
  }
  return message;
}

// The body reader of the tests: any JSON value but null.
std::optional<Platform::Json::Value> ReadValue(std::string_view text) {
  // Malformed text leaves as a ParseError, while null becomes an empty optional. The binder
  // reports the two differently: invalid JSON for the first, a body that was not provided for the
  // second.
  auto value = Platform::Json::Parse(text);
  if (value.IsNull()) return std::nullopt;
  return value;
}

class RequestBinderTest : public testing::Test {
 protected:
  std::string EventId(const Tests::CapturedEvent& event) const {
    for (const auto& property : event.Properties) {
      // The get throws if the property holds another kind of value, so a changed event id type
      // fails the test loudly.
      if (property.Name == "EventId") return std::get<Platform::Logging::ScalarText>(property.Value).Text;
    }
    return "";
  }
  /// The one Debug event the binding logged ("" when none), with its event id in front.
  std::string OnlyEvent() const {
    const auto events = sink_->Events();
    if (events.empty()) return "";
    // These expectations record a failure without leaving the helper, so the first event is still
    // returned and shown in the comparison.
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().Level, LogLevel::Debug);
    return EventId(events.front()) + " " + events.front().Rendered;
  }

  std::optional<Platform::Json::Value> Body(RequestBinder& binder) {
    // The type and parameter names passed here turn up in the expected event texts as
    // "CreateSchemasCommand command".
    return Tests::RunAsync(io_, binder.BodyAsync<Platform::Json::Value>("CreateSchemasCommand", "command", ReadValue));
  }

  boost::asio::io_context io_;
  // Has to stay above reporter_: members are initialized in the order of their declaration, and
  // the reporter's initializer uses the sink.
  std::shared_ptr<Tests::CaptureSink> sink_;
  LogOrThrowExceptionHelper reporter_{Tests::CaptureLogger(sink_, LogLevel::Debug), false};
};

TEST_F(RequestBinderTest, RequiredQueryUuidsInEveryFormAndTheirFailures) {
  struct Case {
    std::string query;
    std::optional<std::string> bound;  // none: the request is marked
    std::string event;
  };
  const std::string id(kId);
  const std::string upper = "0190F3C2-5B1E-7C3A-9D4F-2A6B8C0E1F35";
  const std::string digits = "0190f3c25b1e7c3a9d4f2a6b8c0e1f35";
  const std::string hexBraces = "{0x0190f3c2,0x5b1e,0x7c3a,{0x9d,0x4f,0x2a,0x6b,0x8c,0x0e,0x1f,0x35}}";
  const std::string missing = "{ Id: 4, Name: \"RequiredParameterNotProvided\" } Required parameter \"Guid schemaId\" "
                              "was not provided from query string.";
  // Names are matched without regard to case and values are percent-decoded, so %7B and %7D are
  // braces. Repeated values are joined with a comma: two ids give a text that does not parse,
  // while an id beside an empty value still binds. A single empty value counts as not provided,
  // yet two empty ones bind to a default Uuid without an event.
  const std::vector<Case> cases = {
      {"schemaId=" + id, id, ""},
      {"SCHEMAID=" + upper, id, ""},
      {"schemaId=" + digits, id, ""},
      {"schemaId=%7B" + id + "%7D", id, ""},
      {"schemaId=(" + id + ")", id, ""},
      {"schemaId=" + hexBraces, id, ""},
      {"schemaId=%20" + id + "%20", id, ""},
      {"schemaId=" + id + "&schemaId=", id, ""},
      {"schemaId=&schemaId=", std::string(Uuid().ToString()), ""},
      {"", std::nullopt, missing},
      {"other=1", std::nullopt, missing},
      {"schemaId=", std::nullopt, missing},
      {"schemaId=abc", std::nullopt,
       "{ Id: 3, Name: \"ParameterBindingFailed\" } Failed to bind parameter \"Guid schemaId\" from \"abc\"."},
      {"schemaId=" + id + "&schemaId=" + id, std::nullopt,
       "{ Id: 3, Name: \"ParameterBindingFailed\" } Failed to bind parameter \"Guid schemaId\" from \"" + id + "," +
           id + "\"."},
  };
  for (const auto& [query, bound, event] : cases) {
    // A new reporter for each case, because OnlyEvent expects at most one event and a case must
    // not see those of the case before it.
    LogOrThrowExceptionHelper reporter(Tests::CaptureLogger(sink_, LogLevel::Debug), false);
    Request request(Message("/api/v1/schema/x?" + query));
    RequestBinder binder(request, reporter);
    const auto uuid = binder.RequiredQueryUuid("schemaId");
    EXPECT_EQ(binder.Failed(), !bound) << query;
    if (bound) {
      EXPECT_EQ(uuid.ToString(), *bound) << query;
    }
    EXPECT_EQ(OnlyEvent(), event) << query;
    // The status reads 400 even for the cases that bound, so it says nothing about success; Failed
    // has to be asked for that.
    EXPECT_EQ(binder.Failure().StatusCode(), 400u);
  }
}

TEST_F(RequestBinderTest, AnOptionalQueryUuidThatDoesNotParseMarksTheRequestWithoutAnEvent) {
  struct Case {
    std::string query;
    std::optional<std::string> bound;
    bool failed;
  };
  // Absent and empty both mean no value and no failure. Text that does not parse also gives no
  // value, so the mark on the binder is what tells a bad id from a missing one.
  const std::vector<Case> cases = {
      {"", std::nullopt, false},
      {"versionId=", std::nullopt, false},
      {"VersionId=" + std::string(kId), std::string(kId), false},
      {"versionId=abc", std::nullopt, true},
  };
  for (const auto& [query, bound, failed] : cases) {
    Request request(Message("/api/v1/x/get?" + query));
    RequestBinder binder(request, reporter_);
    const auto uuid = binder.OptionalQueryUuid("versionId");
    EXPECT_EQ(uuid.has_value(), bound.has_value()) << query;
    if (uuid && bound) {
      EXPECT_EQ(uuid->ToString(), *bound) << query;
    }
    EXPECT_EQ(binder.Failed(), failed) << query;
  }
  // One check after the loop is enough, since none of the cases may log and they share the
  // reporter of the fixture.
  EXPECT_EQ(OnlyEvent(), "");
}

TEST_F(RequestBinderTest, TheRouteValueIsTheMatchedTextAndItsAbsenceIsReported) {
  Request request(Message("/api/v1/Some%20Slug/get"));
  // The route values are handed over already decoded, and the binder returns them as they are. The
  // endpoint itself plays no part here and is null.
  request.SelectEndpoint(nullptr, {{"slug", "Some Slug"}});
  RequestBinder binder(request, reporter_);
  EXPECT_EQ(binder.RouteValue("SLUG"), "Some Slug");
  EXPECT_FALSE(binder.Failed());
  // A missing value comes back as an empty string, so a caller has to look at Failed before using
  // it.
  EXPECT_EQ(binder.RouteValue("id"), "");
  EXPECT_TRUE(binder.Failed());
  EXPECT_EQ(OnlyEvent(),
            "{ Id: 4, Name: \"RequiredParameterNotProvided\" } Required parameter \"string id\" was not provided from "
            "route.");
}

TEST_F(RequestBinderTest, TheBodyBindsOrEndsTheRequestWithItsOwnStatus) {
  struct Case {
    std::optional<std::string> contentType;
    std::optional<std::string> body;
    unsigned status;  // 0: bound
    std::string event;
  };
  const std::string noBody =
      "{ Id: 4, Name: \"RequiredParameterNotProvided\" } Required parameter \"CreateSchemasCommand command\" was "
      "not provided from body.";
  const std::string invalid =
      "{ Id: 2, Name: \"InvalidJsonRequestBody\" } Failed to read parameter \"CreateSchemasCommand command\" from "
      "the request body as JSON.";
  // An empty body is reported as not provided before the content type is looked at, so text/plain
  // gives 400 with an empty body and 415 with "{}". A body of blanks is not empty and fails as
  // JSON, as does a second value after the first. Media types ending in +json are accepted, and
  // case and charset parameters do not matter.
  const std::vector<Case> cases = {
      {"application/json", R"({"schemas":[]})", 0, ""},
      {"APPLICATION/JSON; charset=utf-8", "{}", 0, ""},
      {"application/vnd.veltrane+json", "[1]", 0, ""},
      {"application/json", "", 400, noBody},
      {"text/plain", "", 400, noBody},
      {std::nullopt, std::nullopt, 400, noBody},
      {"application/json", "null", 400, noBody},
      {std::nullopt, "{}", 415,
       "{ Id: 6, Name: \"UnexpectedContentType\" } Expected a supported JSON media type but got \"(none)\"."},
      {"text/plain", "{}", 415,
       "{ Id: 6, Name: \"UnexpectedContentType\" } Expected a supported JSON media type but got \"text/plain\"."},
      {"application/json", "{", 400, invalid},
      {"application/json", "  \n ", 400, invalid},
      {"application/json", "{} {}", 400, invalid},
  };
  for (const auto& [contentType, body, status, event] : cases) {
    const auto label = contentType.value_or("(none)") + " " + body.value_or("(none)");
    LogOrThrowExceptionHelper reporter(Tests::CaptureLogger(sink_, LogLevel::Debug), false);
    Request request(Message("/api/v1/schema/create", contentType, body));
    RequestBinder binder(request, reporter);
    const auto bound = Body(binder);
    EXPECT_EQ(bound.has_value(), status == 0) << label;
    // The status is compared for failed cases alone, as 0 is this table's mark for a bound body
    // and no HTTP status.
    if (status != 0) {
      EXPECT_EQ(binder.Failure().StatusCode(), status) << label;
    }
    EXPECT_EQ(OnlyEvent(), event) << label;
    if (event == invalid) {
      // The event for invalid JSON also carries the parser's exception, which the rendered text
      // does not show.
      EXPECT_NE(sink_->Events().front().Exception, "") << label;
    }
  }
}

TEST_F(RequestBinderTest, ABodyInAnotherCharsetIsDecodedAndAnUnknownCharsetIsNoBindingFailure) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at the first of which a plain literal would be cut off when
  // turned into a string. The ten bytes are five little-endian UTF-16 units, a one-item array with
  // the letter E9, which comes out as the UTF-8 bytes C3 A9.
  Request utf16(Message("/api/v1/schema/create", "application/json; charset=\"UTF-16\"", "[\0\"\0\xE9\0\"\0]\0"s));
  RequestBinder binder(utf16, reporter_);
  const auto bound = Body(binder);
  ASSERT_TRUE(bound.has_value()) << OnlyEvent();
  EXPECT_EQ(bound->AsArray().at(0).AsString(), "\xC3\xA9");

  Request unknown(Message("/api/v1/schema/create", "application/json; charset=windows-1252", "{}"));
  RequestBinder failing(unknown, reporter_);
  // An unknown charset leaves the binder as an exception even with a reporter that logs, and no
  // event is written for it.
  EXPECT_THROW(Body(failing), Platform::NotSupportedException);
  EXPECT_EQ(OnlyEvent(), "");
}

// Reading fails the way the server's body source fails: over the size limit, or the client gone.
class FailingBody : public Platform::Http::BodySource {
 public:
  explicit FailingBody(std::exception_ptr error) : error_(std::move(error)) {}
  boost::asio::awaitable<void> ReadBodyAsync() override {
    std::rethrow_exception(error_);
    // Not reached, but it makes the function a coroutine. The exception is thus raised when the
    // read is awaited, as with a real read, and not at the call.
    co_return;
  }

 private:
  std::exception_ptr error_;
};

TEST_F(RequestBinderTest, AFailedReadIsLoggedInBothModesWithTheStatusOfTheServersError) {
  struct Case {
    std::exception_ptr error;
    unsigned status;
  };
  // An error that brings its own status keeps it, as 413 does here; the aborted connection has
  // none and ends as 400.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(Platform::Http::BadHttpRequestException("Request body too large.", 413)), 413},
      {std::make_exception_ptr(Platform::Http::ConnectionAbortedException("The client is gone.")), 400},
  };
  // The expectations do not depend on the mode: even a reporter that raises failures logs this one
  // and leaves the binder marked.
  for (const bool throwMode : {false, true}) {
    for (const auto& [error, status] : cases) {
      LogOrThrowExceptionHelper reporter(Tests::CaptureLogger(sink_, LogLevel::Debug), throwMode);
      // The ten blanks are there to give the message a Content-Length of 10. With the body then
      // cleared, the headers announce content that has to come from the source, which is what
      // makes the binder read and fail.
      auto message = Message("/api/v1/schema/create", "application/json", std::string(10, ' '));
      message.body().clear();
      FailingBody source(error);
      Request request(message, source, "connection");
      RequestBinder binder(request, reporter);
      EXPECT_FALSE(Body(binder).has_value());
      EXPECT_EQ(binder.Failure().StatusCode(), status);
      EXPECT_EQ(OnlyEvent(), "{ Id: 1, Name: \"RequestBodyIOException\" } Reading the request body failed with an "
                             "IOException.");
    }
  }
}

TEST(LogOrThrowExceptionHelper, ThrowModeRaisesEachFailureWithItsStatusAndMessage) {
  std::shared_ptr<Tests::CaptureSink> sink;
  const LogOrThrowExceptionHelper reporter(Tests::CaptureLogger(sink, LogLevel::Debug), true);
  // Turns a raised failure into one line of status, message and, after an arrow, the nested cause.
  // An exception of another type is not caught here and fails the test.
  const auto raised = [](const std::function<void()>& report) -> std::string {
    try {
      report();
    } catch (const Platform::Http::BadHttpRequestException& error) {
      std::string cause;
      try {
        // Does nothing when there is no nested exception, so cause stays empty for the failures
        // that have none.
        std::rethrow_if_nested(error);
      } catch (const std::exception& nested) {
        cause = std::string(" <- ") + nested.what();
      }
      return std::to_string(error.StatusCode()) + " " + error.what() + cause;
    }
    return "nothing raised";
  };
  EXPECT_EQ(raised([&] { reporter.RequiredParameterNotProvided("Guid", "schemaId", "query string"); }),
            "400 Required parameter \"Guid schemaId\" was not provided from query string.");
  EXPECT_EQ(raised([&] { reporter.ParameterBindingFailed("Guid", "schemaId", "abc"); }),
            "400 Failed to bind parameter \"Guid schemaId\" from \"abc\".");
  // A missing content type is shown as empty quotes in the exception, while the logged event says
  // "(none)".
  EXPECT_EQ(raised([&] { reporter.UnexpectedJsonContentType(std::nullopt); }),
            "415 Expected a supported JSON media type but got \"\".");
  EXPECT_EQ(raised([&] { reporter.UnexpectedJsonContentType("text/csv"); }),
            "415 Expected a supported JSON media type but got \"text/csv\".");
  // The report is made inside the handler, while the parse error is the current exception, and it
  // must come back as the nested cause after the arrow. The parser's own wording is left open by
  // comparing just the beginning.
  const auto invalidJson = raised([&] {
    try {
      Platform::Json::Parse("{");
    } catch (const Platform::Json::ParseError& error) {
      reporter.InvalidJsonRequestBody("CreateSchemasCommand", "command", error);
    }
  });
  EXPECT_TRUE(invalidJson.starts_with(
      "400 Failed to read parameter \"CreateSchemasCommand command\" from the request body as JSON. <- "))
      << invalidJson;
  // A raised failure is not logged as well, so whoever catches it is the one to report it.
  EXPECT_TRUE(sink->Events().empty());
}

}  // namespace

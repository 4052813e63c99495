/*
 * Answers health requests from a pipeline branch of their own and writes the report as JSON by
 * hand. AnswerAsync checks the path, awaits the checks, turns the report into a response model
 * through ResponseOf and passes that to HealthApi::Write. The organisation's name and address are
 * read from the configuration beforehand and travel with the branch.
 */
#include "host/apis/health_api.hpp"

#include <fmt/format.h>

#include "host/constants.hpp"
#include "platform/datetime/date_time.hpp"
#include "platform/http/request_logger.hpp"
#include "platform/http/router.hpp"
#include "platform/json/writer.hpp"

namespace Brastoke::Api::Apis {

namespace Http = Platform::Http;
namespace Health = Platform::Health;

namespace {

constexpr Platform::Uuid kApplicationId = Platform::Uuid({0x3A, 0x14, 0xF7, 0x9E, 0xD9, 0x08, 0x41, 0x0D, 0x91, 0xA4,
                                                          0x70, 0x97, 0x14, 0xBB, 0xD4, 0xAB});
constexpr std::string_view kApplicationName = "VeltraneApi";
constexpr std::string_view kDefaultCompanyName = "Brastoke";
constexpr std::string_view kDefaultCompanyUrl = "https://brastoke.cloud";

// [-][d.]hh:mm:ss[.fffffff]
std::string ConstantTimeSpan(std::chrono::nanoseconds duration) {
  // A tick is 100 nanoseconds, and the division drops any remainder. 1,500,000,000 ns become
  // 15,000,000 ticks and the text "00:00:01.5000000"; less than 100 ns in either direction gives
  // "00:00:00" without a sign.
  const auto ticks = duration.count() / 100;
  const auto magnitude = ticks < 0 ? -ticks : ticks;
  std::string text = ticks < 0 ? "-" : "";
  const auto days = magnitude / Platform::DateTime::kTicksPerDay;
  if (days != 0) text += fmt::format("{}.", days);
  const auto seconds = magnitude / Platform::DateTime::kTicksPerSecond;
  // Each part is cut to its own range because whole days are already written in front. 90,061
  // seconds give "1." and then 25 % 24 = 1 hour, 1501 % 60 = 1 minute and 1 second, so
  // "1.01:01:01".
  text += fmt::format("{:02}:{:02}:{:02}", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
  if (const auto fraction = magnitude % Platform::DateTime::kTicksPerSecond; fraction != 0) {
    text += fmt::format(".{:07}", fraction);
  }
  return text;
}

// The fraction always has seven digits here, even when it is zero, whereas ConstantTimeSpan leaves
// a zero fraction out.
std::string UtcTimestamp() {
  const auto now = Platform::DateTime::UtcNow();
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", now.Year(), now.Month(), now.Day(), now.Hour(),
                     now.Minute(), now.Second(), now.SubsecondTicks());
}

// The initialiser is positional, so its order must follow the fields of HealthCheckResponse. Many
// neighbours are strings, and two swapped ones would still compile. The empty braces are the
// reports, filled by the loop below.
Models::HealthCheckResponse ResponseOf(const Health::HealthReport& report, const Company& company) {
  Models::HealthCheckResponse response{kApplicationId,
                                       std::string(kApplicationName),
                                       company.Name,
                                       company.Url,
                                       VeltraneApi::Constants::Version(),
                                       Platform::Text::EnumText(report.Status),
                                       ConstantTimeSpan(report.TotalDuration),
                                       {},
                                       UtcTimestamp()};
  for (const auto& entry : report.Entries) {
    response.reports.push_back({entry.Name, Platform::Text::EnumText(entry.Status), entry.Description.value_or(""),
                                ConstantTimeSpan(entry.Duration)});
  }
  return response;
}

bool IsHealthRoute(std::string_view path) {
  // The whole path must be the single segment, so "/health/live" enters the branch but splits into
  // two segments and is refused.
  const auto segments = Http::SplitPath(path);
  return segments.size() == 1 && Platform::Text::EqualsIgnoreAsciiCase(segments[0], "health");
}

boost::asio::awaitable<Http::Response> AnswerAsync(Http::Request& request, const Health::HealthCheckService& checks,
                                                   const Company& company) {
  // Other paths are refused before the checks run, so they cost no check and get none of the cache
  // headers below.
  if (!IsHealthRoute(request.Path())) co_return Http::Response(Http::beast_http::status::not_found);
  const auto report = co_await checks.CheckHealthAsync(Http::RequestLogger(request, "Brastoke.Api.Apis.HealthApi"));
  const auto status = report.Status == Health::HealthStatus::Unhealthy ? Http::beast_http::status::service_unavailable
                                                                       : Http::beast_http::status::ok;
  auto response = Http::Response::WithBody(status, HealthApi::Write(ResponseOf(report, company)), "application/json");
  response.Headers().set(Http::beast_http::field::cache_control, "no-store, no-cache");
  response.Headers().set(Http::beast_http::field::pragma, "no-cache");
  response.Headers().set(Http::beast_http::field::expires, "Thu, 01 Jan 1970 00:00:00 GMT");
  co_return response;
}

void Member(std::string& out, std::string_view name, std::string_view value) {
  // The last character decides on the comma: none right after an opening brace, one after anything
  // else. The text must therefore not be empty when this is called.
  if (out.back() != '{') out.push_back(',');
  Platform::Json::WriteString(name, out);
  out.push_back(':');
  Platform::Json::WriteString(value, out);
}

}  // namespace

Company Company::FromConfiguration(const Platform::Config::Configuration& configuration) {
  return {configuration.Get("Deployment:CompanyName").value_or(std::string(kDefaultCompanyName)),
          configuration.Get("Deployment:CompanyUrl").value_or(std::string(kDefaultCompanyUrl))};
}

std::string HealthApi::Write(const Models::HealthCheckResponse& response) {
  std::string out = "{";
  Member(out, "applicationId", response.applicationId.ToString());
  Member(out, "applicationName", response.applicationName);
  Member(out, "companyName", response.companyName);
  Member(out, "companyUrl", response.companyUrl);
  Member(out, "version", response.version);
  Member(out, "status", response.status);
  Member(out, "totalDuration", response.totalDuration);
  // Member writes only string values, so the array and its leading comma are written directly.
  // With no checks the result is "reports":[].
  out.append(",\"reports\":[");
  for (const auto& check : response.reports) {
    if (out.back() != '[') out.push_back(',');
    out.push_back('{');
    Member(out, "name", check.name);
    Member(out, "status", check.status);
    Member(out, "description", check.description);
    Member(out, "duration", check.duration);
    out.push_back('}');
  }
  out.push_back(']');
  // The text ends with the closing bracket here, so Member puts the comma before "timestamp"
  // itself.
  Member(out, "timestamp", response.timestamp);
  out.push_back('}');
  return out;
}

Http::PipelineBuilder& HealthApi::HealthApiV1(Http::PipelineBuilder& app, const Health::HealthCheckService& checks,
                                              Company company) {
  return app.MapWhen([](const Http::Request& request) { return Http::PathStartsWithSegments(request.Path(), "/health"); },
                     [&checks, company = std::move(company)](Http::PipelineBuilder& branch) {
                       // The inner lambda holds its own copy of company, because AnswerAsync keeps
                       // a reference to it while the checks run. The next handler is ignored, so
                       // the branch always ends here.
                       branch.Use([&checks, company](Http::Request& request, const Http::Handler&) {
                         return AnswerAsync(request, checks, company);
                       });
                     });
}

}  // namespace Brastoke::Api::Apis

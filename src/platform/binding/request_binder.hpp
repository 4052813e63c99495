#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/binding/log_or_throw_exception_helper.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"
#include "platform/json/parser.hpp"
#include "platform/uuid/uuid.hpp"

namespace Platform::Binding {

/// The binding of one request, value by value in the endpoint's order. A route or query value that fails is
/// reported and marks the request, and binding goes on, so that every value is looked at once; a body that
/// fails ends the binding at once. Either way the request is then answered with `Failure()`.
class RequestBinder {
 public:
  RequestBinder(Http::Request& request, const LogOrThrowExceptionHelper& reporter) noexcept
      : request_(request), reporter_(reporter) {}

  /// The route value `name` as routing matched it; empty, reported and marked when there is none.
  std::string_view RouteValue(std::string_view name);
  /// A required UUID of the query string (name without regard to case; several values are joined by commas).
  /// Absent, empty and malformed values are reported and marked; values that are all empty give the empty
  /// UUID.
  Uuid RequiredQueryUuid(std::string_view name);
  /// An optional UUID of the query string: none when absent or empty; a malformed value marks the request
  /// and is not reported.
  std::optional<Uuid> OptionalQueryUuid(std::string_view name);

  /// The body as the record that `read` makes of its text. `read` returns none for the JSON null and throws
  /// `Json::ParseError` for a body that is not JSON or does not fit the record; any other error of `read`
  /// passes on. None when the body cannot be bound (no body, not JSON by content type, a failed read, a JSON
  /// error): reported, and the request ends with `Failure()` at once.
  template <typename Record, typename Read>
  boost::asio::awaitable<std::optional<Record>> BodyAsync(std::string_view typeWord, std::string_view name,
                                                          Read read) {
    std::optional<Record> record;
    if (request_.CanHaveBody()) {
      const auto text = co_await ReadJsonBodyAsync();
      if (!text) co_return std::nullopt;
      try {
        record = read(*text);
      } catch (const Json::ParseError& error) {
        status_ = kBadRequest;
        reporter_.InvalidJsonRequestBody(typeWord, name, error);
        co_return std::nullopt;
      }
    }
    if (!record) {
      status_ = kBadRequest;
      reporter_.RequiredParameterNotProvided(typeWord, name, "body");
    }
    co_return record;
  }

  /// True when a value failed.
  bool Failed() const noexcept { return failed_; }
  /// The answer to a failed binding: its status (that of the body's failure, otherwise 400), no body.
  Http::Response Failure() const;

 private:
  static constexpr unsigned kBadRequest = 400;

  /// The text of a JSON body as UTF-8, or none with the failure status set when the content type is not JSON
  /// or the body cannot be read. Throws `NotSupportedException` for a charset it cannot decode.
  boost::asio::awaitable<std::optional<std::string_view>> ReadJsonBodyAsync();
  /// The query values of `name` as one text, none when there is no value or a single empty one.
  std::optional<std::string> QueryText(std::string_view name) const;

  Http::Request& request_;
  const LogOrThrowExceptionHelper& reporter_;
  std::string decoded_;  // a body sent in another charset than UTF-8, as UTF-8
  bool failed_ = false;
  unsigned status_ = kBadRequest;
};

}  // namespace Platform::Binding

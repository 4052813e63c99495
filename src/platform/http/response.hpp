#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <string_view>

namespace Platform::Http {

namespace beast_http = boost::beast::http;

/// The answer to one request: status, headers and a body held in memory. Content-Length is set by
/// the server when the response is written.
class Response {
 public:
  explicit Response(beast_http::status status = beast_http::status::ok) { message_.result(status); }

  /// A response with a body and its content type.
  static Response WithBody(beast_http::status status, std::string body, std::string_view contentType);
  /// "application/json; charset=utf-8".
  static Response Json(std::string body, beast_http::status status = beast_http::status::ok);

  beast_http::status Status() const noexcept { return message_.result(); }
  unsigned StatusCode() const noexcept { return message_.result_int(); }
  void SetStatus(beast_http::status status) { message_.result(status); }
  void SetStatus(unsigned status) { message_.result(status); }

  beast_http::fields& Headers() noexcept { return message_.base(); }
  const beast_http::fields& Headers() const noexcept { return message_.base(); }
  std::string& Body() noexcept { return message_.body(); }
  const std::string& Body() const noexcept { return message_.body(); }

  beast_http::response<beast_http::string_body>& Message() noexcept { return message_; }

 private:
  beast_http::response<beast_http::string_body> message_;
};

}  // namespace Platform::Http

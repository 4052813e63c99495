/*
 * Builds responses that carry a body: Json fixes the content type and leaves the rest to WithBody,
 * which takes over the text without copying it.
 */
#include "platform/http/response.hpp"

namespace Platform::Http {

Response Response::WithBody(beast_http::status status, std::string body, std::string_view contentType) {
  Response response(status);
  response.Headers().set(beast_http::field::content_type, contentType);
  response.Body() = std::move(body);
  return response;
}

Response Response::Json(std::string body, beast_http::status status) {
  return WithBody(status, std::move(body), "application/json; charset=utf-8");
}

}  // namespace Platform::Http

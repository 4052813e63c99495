#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reading request bodies and writing response bodies under the HTTP JSON options. Defined for the body
// and result records of the API routes and for the error envelope; any other type fails to link.
namespace VeltraneApi::HttpJson {

/// The record of a request body, read straight from its bytes; none when the body is JSON null.
/// Throws Platform::Json::ParseError, the JSON error, for a body that is not JSON or does not fit the
/// record (answered 400). An error of the UUID converter for a text that is no UUID
/// (Platform::FormatException) is not a JSON error and passes on.
template <typename Record>
std::optional<Record> Bind(std::string_view body);

/// The compact JSON text of a response record.
template <typename Record>
std::string Write(const Record& record);

}  // namespace VeltraneApi::HttpJson

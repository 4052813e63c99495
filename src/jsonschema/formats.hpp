#pragma once

#include <string_view>

namespace JsonSchema {

/// Whether `text` (UTF-8) is valid for the named `format` of JSON Schema: date, time, date-time,
/// duration, email, idn-email, hostname, idn-hostname, ipv4, ipv6, uri, uri-reference, iri,
/// iri-reference, uuid, uri-template, json-pointer, relative-json-pointer and regex. Every other
/// format name is valid for every text. Never throws.
bool IsValidFormat(std::string_view format, std::string_view text) noexcept;

}  // namespace JsonSchema

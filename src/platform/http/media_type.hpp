#pragma once

#include <optional>
#include <string_view>

namespace Platform::Http {

/// True for "application/json" and any media type whose subtype ends in "+json" (compared without
/// regard to case; parameters such as a charset are allowed).
bool IsJsonMediaType(std::string_view contentType) noexcept;

/// The value of the "charset" parameter of a Content-Type (name without regard to case, quotes removed);
/// none when it has none.
std::optional<std::string_view> MediaTypeCharset(std::string_view contentType) noexcept;

}  // namespace Platform::Http

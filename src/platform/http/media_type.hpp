#pragma once

#include <string_view>

namespace Platform::Http {

/// True for "application/json" and any media type whose subtype ends in "+json" (compared without
/// regard to case; parameters such as a charset are allowed).
bool IsJsonMediaType(std::string_view contentType) noexcept;

}  // namespace Platform::Http

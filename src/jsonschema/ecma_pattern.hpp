#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace JsonSchema {

/// Rewrites an ECMA-262 pattern (Unicode mode, no flags) into PCRE2 syntax with the same meaning when
/// compiled with PCRE2_UTF | PCRE2_MATCH_UNSET_BACKREF and without PCRE2_UCP: ECMA's \d, \w and \b
/// are ASCII-only as PCRE2's are without UCP, while \s, '.', '$', empty classes and property names
/// are spelled out. Returns nothing and sets `error` when the pattern is not valid ECMA-262.
std::optional<std::string> TranslateEcmaPattern(std::string_view pattern, std::string& error);

}  // namespace JsonSchema

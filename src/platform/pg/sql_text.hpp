#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Pg {

/// One statement of a command's SQL, its named placeholders rewritten to $1, $2, ...
struct BoundStatement {
  std::string Text;
  /// For $n, the index into the command's parameter list of the parameter bound to it.
  std::vector<size_t> Parameters;
  /// std::hash of `Text`, so that a statement cache need not hash it again for every execution.
  size_t TextHash = 0;
};

/// Splits SQL at top-level semicolons and binds named placeholders. A placeholder is an at-sign
/// followed by the longest run of letters, digits, underscores and full stops; it binds to the
/// parameter of that whole name (a parameter's own leading '@' or ':' is ignored; exact match
/// first, then ignoring case; when several parameters share the name, the n-th occurrence binds the
/// n-th of them). String literals, quoted identifiers, dollar-quoted text and comments
/// are left alone; a placeholder that names no parameter stays as written. Blank statements are
/// dropped.
std::vector<BoundStatement> BindPlaceholders(std::string_view sql, std::span<const std::string_view> parameterNames);

}  // namespace Platform::Pg

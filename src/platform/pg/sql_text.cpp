#include "platform/pg/sql_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "platform/text/text_case.hpp"
#include "platform/text/value_text.hpp"

namespace Platform::Pg {
namespace {

// Bytes from 0x80 up count as name characters, so a multi-byte UTF-8 letter does not end a name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsPlaceholderChar(char c) { return IsNameChar(c) || c == '.'; }

bool IsBlank(std::string_view text) { return Text::Trim(text).empty(); }

std::string_view StripPrefix(std::string_view name) {
  if (!name.empty() && (name.front() == '@' || name.front() == ':')) name.remove_prefix(1);
  return name;
}

class Binder {
 public:
  Binder(std::string_view sql, std::span<const std::string_view> parameterNames)
      : sql_(sql), names_(parameterNames), positions_(parameterNames.size(), 0) {
    current_.Text.reserve(sql.size());
  }

  std::vector<BoundStatement> Run() {
    while (i_ < sql_.size()) Step();
    Finish();
    return std::move(statements_);
  }

 private:
  // Every branch must move i_ forward, or Run would never end.
  void Step() {
    char c = sql_[i_];
    char next = i_ + 1 < sql_.size() ? sql_[i_ + 1] : '\0';
    if (c == ';') {
      ++i_;
      Finish();
    } else if (c == '\'') {
      // The E must stand alone and not end a longer name. In E'it\'s' the backslash then keeps the
      // second quote from closing the literal.
      bool escapes = i_ > 0 && (sql_[i_ - 1] == 'E' || sql_[i_ - 1] == 'e') && (i_ < 2 || !IsNameChar(sql_[i_ - 2]));
      CopyQuoted('\'', escapes);
    } else if (c == '"') {
      CopyQuoted('"', false);
    } else if (c == '-' && next == '-') {
      auto end = sql_.find('\n', i_);
      CopyTo(end == std::string_view::npos ? sql_.size() : end);
    } else if (c == '/' && next == '*') {
      CopyBlockComment();
    } else if (c == '$' && (i_ == 0 || !IsNameChar(sql_[i_ - 1])) && DollarTag()) {
      CopyDollarQuoted(*DollarTag());
    } else if (c == '@' && IsPlaceholderChar(next)) {
      Placeholder();
    } else {
      current_.Text.push_back(c);
      ++i_;
    }
  }

  void CopyTo(size_t end) {
    current_.Text.append(sql_.substr(i_, end - i_));
    i_ = end;
  }

  void CopyQuoted(char quote, bool backslashEscapes) {
    size_t j = i_ + 1;
    while (j < sql_.size()) {
      if (backslashEscapes && sql_[j] == '\\') {
        j += 2;
      } else if (sql_[j] == quote) {
        // A doubled quote stands for one quote inside the text, so 'it''s' is a single literal.
        if (j + 1 < sql_.size() && sql_[j + 1] == quote) {
          j += 2;
        } else {
          ++j;
          break;
        }
      } else {
        ++j;
      }
    }
    // The step of two after a backslash can pass the end of the SQL, hence the clamp. Unterminated
    // text runs to the end.
    CopyTo(std::min(j, sql_.size()));
  }

  void CopyBlockComment() {
    size_t j = i_ + 2;
    int depth = 1;
    while (j < sql_.size() && depth > 0) {
      if (sql_.compare(j, 2, "/*") == 0) {
        ++depth;
        j += 2;
      } else if (sql_.compare(j, 2, "*/") == 0) {
        --depth;
        j += 2;
      } else {
        ++j;
      }
    }
    CopyTo(std::min(j, sql_.size()));
  }

  /// The opening "$tag$" at the current position, if there is one.
  std::optional<std::string_view> DollarTag() const {
    size_t j = i_ + 1;
    // A tag cannot start with a digit, so a "$1" already in the SQL is copied as plain text. "$$"
    // is a valid opening with an empty tag.
    if (j < sql_.size() && sql_[j] >= '0' && sql_[j] <= '9') return std::nullopt;
    while (j < sql_.size() && IsNameChar(sql_[j])) ++j;
    if (j < sql_.size() && sql_[j] == '$') return sql_.substr(i_, j + 1 - i_);
    return std::nullopt;
  }

  void CopyDollarQuoted(std::string_view tag) {
    // The search starts after the opening tag, so that it cannot match itself.
    auto close = sql_.find(tag, i_ + tag.size());
    CopyTo(close == std::string_view::npos ? sql_.size() : close + tag.size());
  }

  void Placeholder() {
    size_t j = i_ + 1;
    while (j < sql_.size() && IsPlaceholderChar(sql_[j])) ++j;
    auto name = sql_.substr(i_ + 1, j - i_ - 1);
    auto parameter = FindParameter(name);
    if (!parameter) {
      CopyTo(j);
      return;
    }
    auto& position = positions_[*parameter];
    if (position == 0) {
      current_.Parameters.push_back(*parameter);
      position = current_.Parameters.size();
    }
    std::array<char, 24> digits{'$'};
    const auto end = std::to_chars(digits.data() + 1, digits.data() + digits.size(), position).ptr;
    current_.Text.append(digits.data(), end);
    i_ = j;
  }

  // Several parameters of one name (a bulk expansion can make "@x1" + "0" and "@x" + "10" alike)
  // bind in order: the n-th occurrence of the placeholder takes the n-th of them.
  std::optional<size_t> FindParameter(std::string_view name) {
    // Placeholders mostly come in the order of the parameters (always in a bulk expansion), so the
    // names are indexed only once one does not.
    if (!indexed_ && inOrder_ < names_.size() && StripPrefix(names_[inOrder_]) == name) return inOrder_++;
    if (!indexed_) IndexNames();
    if (auto found = next_.find(name); found != next_.end()) {
      const size_t index = found->second;
      if (sameName_[index] != kNone) found->second = sameName_[index];
      return index;
    }
    for (size_t k = 0; k < names_.size(); ++k) {
      if (Text::EqualsIgnoreAsciiCase(StripPrefix(names_[k]), name)) return k;
    }
    return std::nullopt;
  }

  // Each name's parameters in order, as a chain through `sameName_` from the first one; those bound in
  // order so far are used up.
  void IndexNames() {
    indexed_ = true;
    next_.reserve(names_.size());
    sameName_.assign(names_.size(), kNone);
    std::vector<size_t> chainEnd(names_.size());
    for (size_t k = 0; k < names_.size(); ++k) {
      auto [found, first] = next_.try_emplace(StripPrefix(names_[k]), k);
      auto& end = chainEnd[found->second];
      if (!first) sameName_[end] = k;
      end = k;
    }
    for (size_t k = 0; k < inOrder_; ++k) {
      auto& next = next_.find(StripPrefix(names_[k]))->second;
      if (sameName_[next] != kNone) next = sameName_[next];
    }
  }

  void Finish() {
    for (size_t parameter : current_.Parameters) positions_[parameter] = 0;
    if (!IsBlank(current_.Text)) {
      current_.TextHash = std::hash<std::string_view>{}(current_.Text);
      statements_.push_back(std::move(current_));
    }
    current_ = {};
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::string_view sql_;
  std::span<const std::string_view> names_;
  // For each name, the parameter its next placeholder binds to; the last of a name binds every later one.
  std::unordered_map<std::string_view, size_t> next_;
  std::vector<size_t> sameName_;
  bool indexed_ = false;
  // Parameters bound in order before any placeholder came out of order.
  size_t inOrder_ = 0;
  size_t i_ = 0;
  BoundStatement current_;
  // For each parameter, its $n in the current statement (0: not used there yet).
  std::vector<size_t> positions_;
  std::vector<BoundStatement> statements_;
};

}  // namespace

std::vector<BoundStatement> BindPlaceholders(std::string_view sql, std::span<const std::string_view> parameterNames) {
  return Binder(sql, parameterNames).Run();
}

}  // namespace Platform::Pg

/*
 * Splits a message template once, at construction, into text and hole tokens, which Bind and
 * Render then walk without changing. Bind pairs call arguments with holes and gives a property
 * list; Render looks each hole up in such a list by name, so the list need not follow the order of
 * the holes. Malformed holes become plain text, and a hole without a property prints as it was
 * written, so a bad template never throws for its syntax.
 */
#include "platform/logging/message_template.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace Platform::Logging {
namespace {

bool IsNameCharacter(char c) {
  // The cast matters because isalnum is undefined for negative char values, which bytes of
  // non-ASCII text can be.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The hole "{...}" without braces, or none when it is not well formed.
std::optional<TemplateToken> ParseHole(std::string_view inner) {
  TemplateToken token;
  token.IsProperty = true;
  token.Text = "{" + std::string(inner) + "}";
  std::string_view rest = inner;
  // The prefix is dropped from Name but stays in Text: "{@user}" is looked up as "user", yet
  // prints as "{@user}" when unbound.
  if (!rest.empty() && (rest.front() == '@' || rest.front() == '$')) rest.remove_prefix(1);
  const std::size_t nameEnd = std::min(rest.find_first_of(",:"), rest.size());
  const std::string_view name = rest.substr(0, nameEnd);
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter)) return std::nullopt;
  token.Name = std::string(name);
  rest.remove_prefix(nameEnd);
  if (!rest.empty() && rest.front() == ',') {
    rest.remove_prefix(1);
    const std::size_t alignmentEnd = std::min(rest.find(':'), rest.size());
    const std::string_view alignment = rest.substr(0, alignmentEnd);
    int width = 0;
    const auto [end, error] = std::from_chars(alignment.data(), alignment.data() + alignment.size(), width);
    // The number must fill the whole field: "-8" passes, while "8x", " 8" and "+8" reject the
    // hole.
    if (alignment.empty() || error != std::errc() || end != alignment.data() + alignment.size())
      return std::nullopt;
    token.Alignment = width;
    rest.remove_prefix(alignmentEnd);
  }
  // Everything after the first colon is the format, later colons and commas included:
  // "{Timestamp:HH:mm:ss}" gives "HH:mm:ss".
  if (!rest.empty() && rest.front() == ':') token.Format = std::string(rest.substr(1));
  return token;
}

void AppendText(std::vector<TemplateToken>& tokens, std::string_view text) {
  if (text.empty()) return;
  // Joins neighbouring pieces into one text token, so "a{{b" is stored as the single text "a{b".
  if (tokens.empty() || tokens.back().IsProperty) tokens.push_back(TemplateToken{});
  tokens.back().Text.append(text);
}

}  // namespace

bool TemplateToken::IsPositional() const {
  return IsProperty && AllDigits(Name);
}

MessageTemplate::MessageTemplate(std::string_view text) : text_(text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Doubled braces must be tested before holes: "{{x}}" becomes the text "{x}", not a hole.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      AppendText(tokens_, text.substr(i, 1));
      i += 2;
      continue;
    }
    if (c == '{') {
      // Stops at either brace, so an unclosed hole ends where the next brace opens: "{a{b}" gives
      // the text "{a" and the hole b.
      const std::size_t close = text.find_first_of("{}", i + 1);
      if (close != std::string_view::npos && text[close] == '}') {
        if (auto hole = ParseHole(text.substr(i + 1, close - i - 1))) {
          tokens_.push_back(std::move(*hole));
        } else {
          AppendText(tokens_, text.substr(i, close - i + 1));
        }
        i = close + 1;
        continue;
      }
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      AppendText(tokens_, text.substr(i, end - i));
      i = end;
      continue;
    }
    // Searching from i + 1 takes a lone '}' as text and makes sure that the loop advances.
    const std::size_t next = std::min(text.find_first_of("{}", i + 1), text.size());
    AppendText(tokens_, text.substr(i, next - i));
    i = next;
  }
}

PropertyList MessageTemplate::Bind(std::vector<PropertyValue> arguments) const {
  PropertyList properties;
  // Holes bind by number only if all of them are numbers; one named hole makes every hole bind in
  // order. A template without holes counts as positional and yields no properties.
  const bool positional = std::all_of(tokens_.begin(), tokens_.end(), [](const TemplateToken& t) {
    return !t.IsProperty || t.IsPositional();
  });
  // A repeated name keeps its first place but takes the last value: "{a} {a}" with 1 and 2 gives
  // one a, 2.
  auto setProperty = [&](const std::string& name, PropertyValue value) {
    for (auto& property : properties) {
      if (property.Name == name) {
        property.Value = std::move(value);
        return;
      }
    }
    properties.push_back(LogProperty{name, std::move(value)});
  };
  std::size_t bound = 0;
  if (positional) {
    for (const auto& token : tokens_) {
      if (!token.IsProperty) continue;
      const auto index = static_cast<std::size_t>(std::strtoul(token.Name.c_str(), nullptr, 10));
      if (index < arguments.size() && FindProperty(properties, token.Name) == nullptr) {
        // Copied, not moved, since "{0} {00}" reads the same argument twice.
        setProperty(token.Name, arguments[index]);
      }
    }
    return properties;
  }
  for (const auto& token : tokens_) {
    if (!token.IsProperty) continue;
    if (bound == arguments.size()) break;
    setProperty(token.Name, std::move(arguments[bound++]));
  }
  // Surplus arguments are kept under their index: "{a}" with three arguments gives a, __1 and __2.
  for (; bound < arguments.size(); ++bound) {
    setProperty("__" + std::to_string(bound), std::move(arguments[bound]));
  }
  return properties;
}

void MessageTemplate::Render(const PropertyList& properties, std::string& out,
                             std::string_view messageFormat) const {
  const bool literal = messageFormat.find('l') != std::string_view::npos;
  const bool json = messageFormat.find('j') != std::string_view::npos;
  for (const auto& token : tokens_) {
    if (!token.IsProperty) {
      out.append(token.Text);
      continue;
    }
    const PropertyValue* value = FindProperty(properties, token.Name);
    if (value == nullptr) {
      out.append(token.Text);
      continue;
    }
    // The message's own format wins over the token's: strings literal with 'l', everything else as JSON with
    // 'j'.
    std::string_view format = token.Format;
    // Strings are tested first, so "lj" renders them literally and other values as JSON; with "l"
    // alone, other values keep the token's format.
    if (std::holds_alternative<std::string>(*value) && literal) {
      format = "l";
    } else if (json) {
      format = "j";
    }
    if (!token.Alignment) {
      RenderPropertyValue(*value, format, out);
    } else {
      // Rendered apart first, because the padding depends on the finished length.
      std::string rendered;
      RenderPropertyValue(*value, format, rendered);
      AppendAligned(rendered, token.Alignment, out);
    }
  }
}

const PropertyValue* FindProperty(const PropertyList& properties, std::string_view name) {
  for (const auto& property : properties) {
    if (property.Name == name) return &property.Value;
  }
  return nullptr;
}

void AppendAligned(std::string_view text, std::optional<int> alignment, std::string& out) {
  const std::size_t width = alignment ? static_cast<std::size_t>(std::abs(*alignment)) : 0;
  // The comparison keeps the unsigned subtraction from wrapping; longer text is never cut. "abc"
  // gets two spaces before it for 5 and two after it for -5.
  const std::size_t padding = width > text.size() ? width - text.size() : 0;
  if (alignment && *alignment > 0) out.append(padding, ' ');
  out.append(text);
  if (alignment && *alignment < 0) out.append(padding, ' ');
}

}  // namespace Platform::Logging

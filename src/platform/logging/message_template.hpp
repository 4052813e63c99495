#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging/property_value.hpp"

namespace Platform::Logging {

/// One piece of a message template: literal text, or a "{Name,alignment:format}" hole.
struct TemplateToken {
  bool IsProperty = false;
  std::string Text;  // the literal text, or the hole as written (shown when its property is missing)
  std::string Name;
  std::string Format;
  std::optional<int> Alignment;  // negative: left-aligned
  bool IsPositional() const;
};

/// A parsed message template: "{{" and "}}" stand for braces; a hole names a property made of letters,
/// digits and underscores, optionally led by '@' or '$', followed by ",alignment" and ":format"; anything
/// that is not a well-formed hole stays text.
class MessageTemplate {
 public:
  explicit MessageTemplate(std::string_view text);

  std::string_view Text() const { return text_; }
  const std::vector<TemplateToken>& Tokens() const { return tokens_; }

  /// Names the arguments of a log call: holes in order of appearance (by index when every hole is
  /// positional); arguments without a hole become "__<index>".
  PropertyList Bind(std::vector<PropertyValue> arguments) const;

  /// The message text: each hole replaced by its property as `RenderPropertyValue` shows it, padded to
  /// its alignment; a hole without a property shows as written. `messageFormat` holding 'l' shows every
  /// string without quotes, holding 'j' every other string as JSON.
  void Render(const PropertyList& properties, std::string& out, std::string_view messageFormat = {}) const;

 private:
  std::string_view text_;
  std::vector<TemplateToken> tokens_;
};

/// The property named `name` in `properties`, or null when there is none.
const PropertyValue* FindProperty(const PropertyList& properties, std::string_view name);

/// Pads `text` with blanks to the width of `alignment` (negative: on the right).
void AppendAligned(std::string_view text, std::optional<int> alignment, std::string& out);

}  // namespace Platform::Logging

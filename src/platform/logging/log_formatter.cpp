/*
 * Turns log events into text, either by filling the holes of an output template or as one JSON
 * object per line. Both formatters append to the caller's string and keep no state between events.
 * The template formatter builds the text of each hole separately, because alignment needs the
 * finished piece.
 */
#include "platform/logging/log_formatter.hpp"

#include <algorithm>

#include "platform/logging/timestamp_format.hpp"

namespace Platform::Logging {
namespace {

bool IsShownByTemplate(const MessageTemplate& messageTemplate, std::string_view name) {
  const auto& tokens = messageTemplate.Tokens();
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](const TemplateToken& token) { return token.IsProperty && token.Name == name; });
}

// Strings are appended directly, and only a format of exactly "u" or "w" changes their case; other
// kinds of value take the general rendering.
void RenderValueCased(const PropertyValue& value, std::string_view format, std::string& out) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) {
    RenderPropertyValue(value, format, out);
    return;
  }
  std::string cased = *text;
  if (format == "u") std::transform(cased.begin(), cased.end(), cased.begin(), ::toupper);
  if (format == "w") std::transform(cased.begin(), cased.end(), cased.begin(), ::tolower);
  out.append(cased);
}

}  // namespace

// text_ is declared before template_ and therefore initialized first, so the template is built
// from the member and not from the moved-from parameter.
OutputTemplateFormatter::OutputTemplateFormatter(std::string outputTemplate)
    : text_(std::move(outputTemplate)), template_(text_) {}

void OutputTemplateFormatter::Format(const LogEvent& event, std::string& out) const {
  std::string piece;
  for (const auto& token : template_.Tokens()) {
    if (!token.IsProperty) {
      out.append(token.Text);
      continue;
    }
    // One buffer serves all holes and has to be emptied, since most branches append to it.
    piece.clear();
    const std::string_view name = token.Name;
    if (name == "Timestamp") {
      FormatTimestamp(event.Timestamp, token.Format, piece);
    } else if (name == "Level") {
      piece = FormatLevel(event.Level, token.Format);
    } else if (name == "Message") {
      event.Template.Render(event.Properties, piece, token.Format);
    } else if (name == "NewLine") {
      piece.push_back('\n');
    } else if (name == "Exception") {
      if (!event.Exception.empty()) piece.append(event.Exception).append("\n");
    } else if (name == "Properties") {
      RenderProperties(event, token.Format, piece);
    } else if (const PropertyValue* value = FindProperty(event.Properties, name)) {
      RenderValueCased(*value, token.Format, piece);
    }
    // An unknown name leaves the piece empty, but it still goes through alignment.
    AppendAligned(piece, token.Alignment, out);
  }
}

void OutputTemplateFormatter::RenderProperties(const LogEvent& event, std::string_view format,
                                               std::string& out) const {
  // The letter may stand anywhere in the format, so "lj" selects JSON as well.
  const bool json = format.find('j') != std::string_view::npos;
  bool first = true;
  out.append(json ? "{" : "{ ");
  for (const auto& property : event.Properties) {
    // A property named in the event's message or elsewhere in the output template would otherwise
    // appear twice.
    if (IsShownByTemplate(event.Template, property.Name) || IsShownByTemplate(template_, property.Name))
      continue;
    if (!first) out.append(json ? "," : ", ");
    first = false;
    if (json) {
      WriteJsonString(property.Name, out);
      out.push_back(':');
      WriteJsonValue(property.Value, out);
    } else {
      out.append(property.Name).append(": ");
      RenderPropertyValue(property.Value, {}, out);
    }
  }
  out.append(json ? "}" : " }");
}

void CompactJsonFormatter::Format(const LogEvent& event, std::string& out) const {
  out.append("{\"@t\":\"");
  FormatUtcRoundTrip(event.Timestamp, out);
  out.append("\",\"@mt\":");
  WriteJsonString(event.Template.Text(), out);
  bool anyFormatted = false;
  for (const auto& token : event.Template.Tokens()) {
    if (!token.IsProperty || token.Format.empty()) continue;
    // The first formatted hole opens the array and later ones add a comma, so an event without any
    // has no "@r" at all.
    out.append(anyFormatted ? "," : ",\"@r\":[");
    anyFormatted = true;
    std::string rendered;
    if (const PropertyValue* value = FindProperty(event.Properties, token.Name)) {
      RenderPropertyValue(*value, token.Format, rendered);
    } else {
      // A hole without a matching property contributes its own source text, which keeps the
      // renderings in step with the formatted holes.
      rendered = token.Text;
    }
    WriteJsonString(rendered, out);
  }
  if (anyFormatted) out.push_back(']');
  if (event.Level != LogLevel::Information) {
    out.append(",\"@l\":\"").append(LevelName(event.Level)).append("\"");
  }
  if (!event.Exception.empty()) {
    out.append(",\"@x\":");
    WriteJsonString(event.Exception, out);
  }
  for (const auto& property : event.Properties) {
    out.push_back(',');
    // Doubling the sign keeps a property called "@t" apart from the timestamp: it becomes "@@t".
    WriteJsonString(property.Name.starts_with('@') ? "@" + property.Name : property.Name, out);
    out.push_back(':');
    WriteJsonValue(property.Value, out);
  }
  out.append("}\n");
}

}  // namespace Platform::Logging

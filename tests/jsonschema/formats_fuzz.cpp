/*
 * Looks for contradictions between format checks and the regex wrapper, because arbitrary bytes
 * come with no expected verdict. The entry point sends the same text through the format relations
 * and then through the pattern checks, and a broken relation ends the process. Nothing is kept
 * from one input to the next.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jsonschema/formats.hpp"
#include "jsonschema/regex.hpp"
#include "platform/errors/exceptions.hpp"

namespace {

using JsonSchema::IsValidFormat;

constexpr std::string_view kFormats[] = {
    "date",     "time",          "date-time", "duration",     "email",        "idn-email",
    "hostname", "idn-hostname",  "ipv4",      "ipv6",         "uri",          "uri-reference",
    "iri",      "iri-reference", "uuid",      "uri-template", "json-pointer", "relative-json-pointer",
    "regex"};

void Require(bool condition) {
  if (!condition) std::abort();
}

// Each wider format accepts what its narrower one does.
void CheckFormats(std::string_view text) {
  // The results are dropped: formats with no relation below still have to get through arbitrary
  // bytes without crashing.
  for (const auto format : kFormats) IsValidFormat(format, text);
  const auto valid = [text](std::string_view format) { return IsValidFormat(format, text); };
  Require(!valid("hostname") || valid("idn-hostname"));
  Require(!valid("email") || valid("idn-email"));
  Require(!valid("uri") || (valid("uri-reference") && valid("iri")));
  Require(!valid("iri") || valid("iri-reference"));
  Require(!valid("uri-reference") || valid("iri-reference"));
  // A date-time starts with a ten-character date: "2024-06-30T23:59:60Z" gives "2024-06-30".
  Require(!valid("date-time") || IsValidFormat("date", text.substr(0, 10)));
}

// A pattern compiles exactly when it is valid (or PCRE2 cannot run it), and a compiled one searches
// any text to an answer.
void CheckRegex(std::string_view text) {
  const bool valid = JsonSchema::Regex::IsValidPattern(text);
  Require(valid == IsValidFormat("regex", text));
  try {
    const JsonSchema::Regex regex(text);
    Require(valid);
    for (const std::string_view subject :
         {std::string_view(""), std::string_view("abc\n\u00e9\U0001F432 123"), text}) {
      try {
        // The result is ignored, so running into the match limit counts as an answer too.
        regex.Search(subject);
      } catch (const Platform::ArgumentException&) {
        // The two fixed subjects are well-formed, so only the input itself may be refused as text.
        Require(subject == text);
      }
    }
  } catch (const Platform::FormatException&) {
    Require(!valid);
  } catch (const Platform::NotSupportedException&) {
    Require(valid);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFormats(text);
  CheckRegex(text);
  return 0;
}

// libFuzzer target for the schema compiler and the evaluator. Input: one byte of options, then the
// schema text, a NUL byte and the instance text. Invalid JSON and invalid schemas are expected; a crash,
// a sanitizer report, a hang or flag and hierarchical output disagreeing is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/schema.hpp"
#include "jsonschema/schema_exceptions.hpp"
#include "platform/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  auto separator = rest.find('\0');
  if (separator == std::string_view::npos) return 0;
  Platform::Json::Value schemaDocument, instance;
  try {
    schemaDocument = Platform::Json::Parse(rest.substr(0, separator));
    instance = Platform::Json::Parse(rest.substr(separator + 1));
  } catch (const Platform::Json::ParseError&) {
    return 0;
  }
  try {
    JsonSchema::CompileOptions compile;
    if (flags & 1) compile.defaultMetaSchema = "http://json-schema.org/draft-07/schema#";
    auto schema = JsonSchema::Schema::FromJson(schemaDocument, compile);
    JsonSchema::EvaluationOptions options;
    options.requireFormatValidation = (flags & 2) != 0;
    options.schemaRegistry.Register(schema);
    bool flagValid = schema.Evaluate(instance, options).IsValid();
    options.outputFormat = JsonSchema::OutputFormat::Hierarchical;
    bool hierarchicalValid = schema.Evaluate(instance, options).IsValid();
    if (flagValid != hierarchicalValid) std::abort();
  } catch (const JsonSchema::InvalidSchemaException&) {
  } catch (const JsonSchema::UnresolvedReferenceException&) {
  } catch (const JsonSchema::EvaluationException&) {
  }
  return 0;
}

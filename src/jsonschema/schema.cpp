/*
 * Compiles JSON documents into schemas and evaluates instances against them. FromText parses, then
 * joins FromJson. Each Evaluate call builds its own Evaluator over the shared compiled document.
 */
#include "jsonschema/schema.hpp"

#include "jsonschema/compiler.hpp"
#include "jsonschema/evaluation_options.hpp"
#include "jsonschema/evaluator.hpp"

namespace JsonSchema {

Schema Schema::FromJson(const Platform::Json::Value& document, const CompileOptions& options) {
  return Schema(Detail::CompileDocument(document, options));
}

Schema Schema::FromText(std::string_view text, const CompileOptions& options) {
  return FromJson(Json::Parse(text), options);
}

const std::string& Schema::BaseUri() const { return compiled_->root->resource->uri; }

EvaluationResults Schema::Evaluate(const Platform::Json::Value& instance, const EvaluationOptions& options) const {
  // Only the hierarchical output format turns collecting on; the others run without it.
  bool collecting = options.outputFormat == OutputFormat::Hierarchical;
  return Detail::Evaluator(compiled_, options, collecting).Run(instance);
}

}  // namespace JsonSchema

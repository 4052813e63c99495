#pragma once

#include "jsonschema/registry.hpp"

namespace JsonSchema {

enum class OutputFormat {
  /// Only the validity flag.
  Flag,
  /// Every evaluated subschema leaves an output unit, nested under the unit of the schema that applied it.
  Hierarchical,
};

/// The settings of one evaluation, with the registry its references are resolved against.
struct EvaluationOptions {
  OutputFormat outputFormat = OutputFormat::Flag;
  /// Assert "format" instead of only annotating it.
  bool requireFormatValidation = false;
  Registry schemaRegistry;
};

}  // namespace JsonSchema

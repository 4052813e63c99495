/*
 * Declares the entry point that turns a schema document into a shared, read-only Compiled.
 */
#pragma once

#include <memory>

#include "jsonschema/compiled.hpp"
#include "jsonschema/schema.hpp"

namespace JsonSchema::Detail {

std::shared_ptr<const Compiled> CompileDocument(const Json::Value& document, const CompileOptions& options);

}  // namespace JsonSchema::Detail

/*
 * Hands the base validator the fields a schema get may filter on, each with its value type.
 */
#include "application/schema/queries/get_schemas/get_schemas_query_validator.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

using Shared::Infrastructure::Validators::AllowedFields;
using Shared::Infrastructure::Validators::FilterValueType;

// The list comes from a static function because the base is constructed before any member would
// exist.
GetSchemasQueryValidator::GetSchemasQueryValidator() : GetQueryBaseValidator(AllowedFilterFields()) {}

const AllowedFields& GetSchemasQueryValidator::AllowedFilterFields() {
  // Initialized on the first call, thread-safely, and the returned reference stays valid
  // afterwards.
  static const AllowedFields kFields{{"id", FilterValueType::Guid},
                                     {"definitionId", FilterValueType::String}};
  return kFields;
}

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

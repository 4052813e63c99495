#pragma once

#include "application/schema/queries/get_schemas/get_schemas_query.hpp"
#include "platform/uuid/uuid.hpp"
#include "shared/infrastructure/validators/get_query_base_validator.hpp"

namespace Brastoke::Application::Schema::Queries::GetSchemas {

/// Filters of a schema get may name only "id" (a UUID) and "definitionId" (a text).
class GetSchemasQueryValidator final
    : public Shared::Infrastructure::Validators::GetQueryBaseValidator<Platform::Uuid, GetSchemasQuery> {
 public:
  GetSchemasQueryValidator();

  /// Made once for the process.
  static const Shared::Infrastructure::Validators::AllowedFields& AllowedFilterFields();
};

}  // namespace Brastoke::Application::Schema::Queries::GetSchemas

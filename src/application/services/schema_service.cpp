/*
 * Writes and looks up schemas, checking each write against the store first. On a write, each
 * schema takes its definition id and version from its own JSON document, the whole batch is then
 * checked against the stored schemas, and only after that does the repository receive it, so an
 * exception in either earlier step means nothing is written. Every lookup, including those made by
 * the check, ends in GetAsync, which prepares the filters with the shared field table before it
 * asks the repository.
 */
#include "application/services/schema_service.hpp"

#include <algorithm>

#include "platform/text/text_case.hpp"
#include "platform/uri/uri.hpp"
#include "shared/infrastructure/exceptions/exceptions.hpp"
#include "shared/infrastructure/extensions/get_extensions.hpp"
#include "shared/infrastructure/extensions/json_extensions.hpp"

namespace Brastoke::Application::Services {
namespace {

using boost::asio::awaitable;
using Domains::Repositories::Schemas;
using Domains::Repositories::StoredSchemas;
using Shared::Domains::Entities::ComparationOperator;
using Shared::Domains::Entities::FieldType;
using Shared::Domains::Entities::Filter;
using Shared::Domains::Entities::FilterValue;
using Shared::Domains::Entities::Get;
using Shared::Domains::Entities::PropertyType;
using Shared::Domains::Entities::Query;
using Shared::Infrastructure::Exceptions::ErrorDetail;

Query FilterQuery(std::string field, ComparationOperator comparation, FilterValue value) {
  Filter filter;
  filter.Field = std::move(field);
  filter.Operator = comparation;
  filter.Value = std::move(value);
  Query query;
  query.Filter = std::move(filter);
  return query;
}

// A "$ref" is looked up by the canonical form of its text; one that is no absolute URI is looked up as
// written and so finds nothing.
std::string LookupText(const std::string& reference) {
  // Definition ids are put in canonical form when a schema is written, so a reference needs the
  // same form here, or an equivalent spelling would miss its schema.
  auto uri = Platform::Uri::TryParseAbsolute(reference);
  return uri ? uri->ToString() : reference;
}

// Version and definition id from the document: its "version" text ("1.0" when it has none, no version
// when it is null) and its "$id" in canonical form. Throws InvalidOperationException for a document that
// is no object or a member of the wrong type, KeyNotFoundException without "$id" and FormatException for
// an "$id" that is no absolute URI.
void CompleteFromDocument(Domains::Entities::Schema& schema) {
  const auto& document = schema.Definition;
  // A document that is no object fails below, at its "$id".
  const auto* version = document.IsObject() ? document.AsObject().Find("version") : nullptr;
  if (version == nullptr) {
    schema.DefinitionVersion = "1.0";
  } else if (version->IsNull()) {
    schema.DefinitionVersion.reset();
  } else {
    schema.DefinitionVersion = version->AsString();
  }
  // DefinitionVersion is already overwritten at this point, even when "$id" then proves to be
  // missing or invalid.
  const auto& id = document.At("$id");
  schema.DefinitionId = Platform::CanonicalUriText(id.IsNull() ? std::string() : id.AsString());
}

}  // namespace

// The repository is held by reference and must outlive the service. fields_ pairs the two field
// names used by the filters below with their column names and value types.
SchemaService::SchemaService(Domains::Repositories::ISchemaRepository& schemaRepository,
                             Platform::Logging::Logger logger)
    : schemaRepository_(schemaRepository),
      logger_(std::move(logger)),
      fields_{FieldType{"id", "schema_id", PropertyType::Guid, false},
              FieldType{"definitionId", "definition_id", PropertyType::String, false}} {}

awaitable<void> SchemaService::CreateSchemasAsync(const Schemas& schemas) {
  logger_.Debug("CreateSchemas");
  for (const auto& schema : schemas) {
    // The id must be set before the check, because UriTakenAsync leaves out the schema's own row
    // by it. An id supplied by the caller is kept.
    if (schema->Id.IsEmpty()) schema->Id = Platform::Uuid::NewVersion7();
    CompleteFromDocument(*schema);
  }
  co_await ValidateUpsertSchemaThrowExceptionAsync(schemas);
  co_await schemaRepository_.CreateSchemasAsync(schemas);
}

awaitable<void> SchemaService::UpdateSchemasAsync(const Schemas& schemas) {
  // No id is generated here: the caller's id is what keeps a schema with an unchanged "$id" from
  // clashing with its own stored row.
  for (const auto& schema : schemas) CompleteFromDocument(*schema);
  co_await ValidateUpsertSchemaThrowExceptionAsync(schemas);
  co_await schemaRepository_.UpdateSchemasAsync(schemas);
}

awaitable<StoredSchemas> SchemaService::GetAsync(std::optional<Get<Platform::Uuid>> request, bool useMainDatabase) {
  logger_.Information("Retrieving schemas with filters");
  // A missing request becomes an empty one, which carries no conditions.
  if (!request) request.emplace();
  Shared::Infrastructure::Extensions::SetFiltersType(*request, fields_);
  co_return co_await schemaRepository_.GetAsync(*request, useMainDatabase);
}

awaitable<StoredSchemas> SchemaService::GetByIdsAsync(std::vector<Platform::Uuid> ids, bool useMainDatabase) {
  logger_.Information("Retrieving schema by id");
  Get<Platform::Uuid> request;
  // The conditions are alternatives: a row has one id, so two different ids joined by And could
  // never match.
  for (const auto& id : ids) request.Query.Or.push_back(FilterQuery("id", ComparationOperator::EQ, id));
  co_return co_await GetAsync(std::move(request), useMainDatabase);
}

// Asks for rows with the same definition id but another id, then compares the texts again in lower
// case, so "urn:x:Item" and "urn:x:item" count as equal among the rows returned. The main database
// is read so that a replica that is behind cannot hide a recent write.
awaitable<bool> SchemaService::UriTakenAsync(const Domains::Entities::Schema& schema) {
  Get<Platform::Uuid> others;
  others.Query.And.push_back(FilterQuery("definitionId", ComparationOperator::EQ, schema.DefinitionId));
  others.Query.And.push_back(FilterQuery("id", ComparationOperator::NE, schema.Id.ToString()));
  const auto sameUri = co_await GetAsync(std::move(others), true);
  const auto ownId = Platform::Text::ToLowerInvariant(schema.DefinitionId);
  co_return std::any_of(sameUri.begin(), sameUri.end(), [&](const auto& other) {
    return Platform::Text::ToLowerInvariant(other->DefinitionId) == ownId;
  });
}

awaitable<bool> SchemaService::ReferenceStoredAsync(const std::string& reference) {
  Get<Platform::Uuid> referenced;
  referenced.Query.Or.push_back(FilterQuery("definitionId", ComparationOperator::EQ, LookupText(reference)));
  const auto found = co_await GetAsync(std::move(referenced), true);
  co_return !found.empty();
}

// Queries once per schema and once per non-empty "$ref", and gathers the failures instead of
// stopping at the first. A batch whose first schema has a taken uri and one unknown reference, and
// whose second has one unknown reference, ends in one exception with three messages. References
// are matched against stored schemas only, so a referenced schema must be written by an earlier
// call.
awaitable<void> SchemaService::ValidateUpsertSchemaThrowExceptionAsync(const Schemas& schemas) {
  std::vector<ErrorDetail> messages;
  for (const auto& schema : schemas) {
    const bool taken = co_await UriTakenAsync(*schema);
    if (taken) messages.emplace_back(std::string(kDuplicateUri));
    for (const auto& value : Shared::Infrastructure::Extensions::FindPropertiesByName(schema->Definition, "$ref")) {
      if (value.IsNull()) continue;
      // A "$ref" that is neither null nor text throws here at once, and the messages gathered so
      // far are not reported.
      const auto& reference = value.AsString();
      if (reference.empty()) continue;
      const bool stored = co_await ReferenceStoredAsync(reference);
      if (!stored) messages.emplace_back("Referenced schema with urn '" + reference + "' does not exist.");
    }
  }
  if (!messages.empty()) Shared::Infrastructure::Exceptions::ThrowInvalidRequest(std::move(messages));
}

}  // namespace Brastoke::Application::Services

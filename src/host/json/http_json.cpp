/*
 * Holds the bodies of the Bind and Write templates and instantiates them for the records of the
 * API. Callers see declarations only, so the code they link against comes from the two lists
 * below: one for records that are read, one for records that are written. Both templates pass
 * HttpJsonOptions to the platform's JSON code, which keeps reading and writing under the same
 * converters, contracts and depth limit.
 */
#include "host/json/http_json.hpp"

#include "host/json/http_json_options.hpp"
#include "platform/json/contract_reader.hpp"
#include "platform/json/contract_writer.hpp"

namespace VeltraneApi::HttpJson {

// Adds no handling of its own: there is no catch here, so whatever the platform reader throws
// reaches the caller unchanged.
template <typename Record>
std::optional<Record> Bind(std::string_view body) {
  // The qualified name matters, since it selects the platform's Bind, which takes the options as
  // its first template argument, and not this template again.
  return Platform::Json::Bind<HttpJsonOptions, Record>(body);
}

template <typename Record>
std::string Write(const Record& record) {
  // Serialize fills a string passed by reference, so an empty one is made for each call and
  // returned by value; the caller owns the text and it does not depend on the record afterwards.
  std::string out;
  Platform::Json::Serialize<HttpJsonOptions>(record, out);
  return out;
}

namespace Schema = Brastoke::Application::Schema;
namespace EntityDefinition = Brastoke::Application::EntityDefinition;
namespace EntityInstance = Brastoke::Application::EntityInstance;

// The request bodies of the routes.
template std::optional<Schema::Commands::CreateSchemas::CreateSchemasCommand> Bind(std::string_view);
// Record appears only in the return type of Bind, so the optional's type is what tells the
// compiler which instantiation is meant. A new request body needs such a line here as well as a
// contract.
template std::optional<Schema::Commands::UpdateSchemas::UpdateSchemasCommand> Bind(std::string_view);
template std::optional<Schema::Queries::GetSchemas::GetSchemasQuery> Bind(std::string_view);
template std::optional<EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsCommand> Bind(
    std::string_view);
template std::optional<EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsCommand> Bind(
    std::string_view);
template std::optional<EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsQuery> Bind(
    std::string_view);
template std::optional<EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesCommand> Bind(
    std::string_view);
template std::optional<EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesCommand> Bind(
    std::string_view);
template std::optional<EntityInstance::Queries::GetEntityInstances::GetEntityInstancesQuery> Bind(std::string_view);
template std::optional<EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasQuery> Bind(std::string_view);

// The response bodies of the routes and the error envelope.
template std::string Write(const Schema::Commands::CreateSchemas::CreateSchemasResponse&);
// For Write the record is deduced from the parameter, so the const reference must match the
// template's signature.
template std::string Write(const Schema::Commands::UpdateSchemas::UpdateSchemasResponse&);
template std::string Write(const Schema::Queries::GetSchemas::GetSchemasResponse&);
template std::string Write(const EntityDefinition::Commands::CreateEntityDefinitions::CreateEntityDefinitionsResponse&);
template std::string Write(
    const EntityDefinition::Commands::UpdateEntitiesDefinition::UpdateEntityDefinitionsResponse&);
template std::string Write(const EntityDefinition::Queries::GetEntityDefinitions::GetEntityDefinitionsResponse&);
template std::string Write(const EntityInstance::Commands::CreateEntityInstances::CreateEntityInstancesResponse&);
template std::string Write(const EntityInstance::Commands::UpdateEntityInstances::UpdateEntityInstancesResponse&);
template std::string Write(const EntityInstance::Queries::GetEntityInstances::GetEntityInstancesResponse&);
template std::string Write(const EntityInstance::Queries::ExportMasterDatas::ExportMasterDatasResponse&);
// The envelope has no counterpart in the Bind list: it is written but not read.
template std::string Write(const Brastoke::Shared::Models::ErrorResponse&);

}  // namespace VeltraneApi::HttpJson

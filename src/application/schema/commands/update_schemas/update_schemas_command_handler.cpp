/*
 * Handles a schema update: it logs which schemas are concerned, converts the command, awaits the
 * service and answers from the same schema objects. The log text is read from the command's
 * definitions, so logging has to come before the conversion that moves them out.
 */
#include "application/schema/commands/update_schemas/update_schemas_command_handler.hpp"

#include "application/mapping/required_member.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"
#include "shared/infrastructure/extensions/logger_extensions.hpp"

namespace Brastoke::Application::Schema::Commands::UpdateSchemas {

namespace {

// Names an item in error texts by its zero-based place: position 2 gives "Schemas[2].Definition".
std::string ItemDefinition(std::size_t position) {
  return "Schemas[" + std::to_string(position) + "].Definition";
}

/// A string gives its characters, any other value its JSON text.
void AppendSchemaId(const Platform::Json::Value& definition, std::size_t position, std::string& text) {
  if (!definition.IsObject()) {
    throw Platform::InvalidOperationException(ItemDefinition(position) + " is not a JSON object.");
  }
  const Platform::Json::Value* id = definition.Find("$id");
  if (id == nullptr)
    throw Platform::KeyNotFoundException(ItemDefinition(position) + " has no member \"$id\".");
  if (const std::string* idText = id->IfString()) {
    text += *idText;
  } else {
    Platform::Json::Write(*id, text);
  }
}

/// "UpdateSchemas: " and the "$id" of each item's definition, joined with ", ".
std::string UpdateLogText(const UpdateSchemasCommand& command) {
  // An absent list throws here with the same exception the conversion would give.
  const auto& items = Mapping::RequiredMember(command.Schemas, "Schemas");
  std::string text = "UpdateSchemas: ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Items with the ids "a" and "b" give "UpdateSchemas: a, b"; an empty list leaves the prefix
    // alone.
    if (i > 0) text += ", ";
    AppendSchemaId(items[i].Definition, i, text);
  }
  return text;
}

}  // namespace

boost::asio::awaitable<UpdateSchemasResponse> UpdateSchemasCommandHandler::HandleAsync(
    UpdateSchemasCommand command) {
  // Must stay ahead of the conversion below, after which the definitions no longer hold their
  // "$id".
  Shared::Infrastructure::Extensions::LogInformation(logger_, [&command] { return UpdateLogText(command); });
  const auto schemas = std::move(command).ToEntityDestination();
  co_await service_.UpdateSchemasAsync(schemas);
  co_return UpdateSchemasResponse::ToEntityDestination(schemas);
}

}  // namespace Brastoke::Application::Schema::Commands::UpdateSchemas

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/datetime/date_time.hpp"
#include "platform/uuid/uuid.hpp"

namespace Brastoke::Application::EntityDefinition::Models {

/// A unique key: the JSON paths of its values in the payload.
struct KeyDto {
  std::optional<std::string> Name;
  std::optional<std::vector<std::string>> PropertyPaths;
  bool Unique = false;

  bool operator==(const KeyDto&) const = default;
};

struct FilterDto {
  std::optional<std::string> Name;
  std::optional<std::string> PropertyPath;

  bool operator==(const FilterDto&) const = default;
};

/// A reference to another definition's instances at a payload path.
struct EntityReferenceDto {
  Platform::Uuid EntityDefinitionId;
  std::optional<std::string> PropertyPath;

  bool operator==(const EntityReferenceDto&) const = default;
};

struct EntityDefinitionDto {
  Platform::Uuid Id;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
  Platform::Uuid SchemaId;
  bool IsActive = false;
  std::optional<std::vector<KeyDto>> Keys;
  std::optional<std::vector<FilterDto>> Filters;
  std::optional<std::vector<EntityReferenceDto>> EntityReferences;

  bool operator==(const EntityDefinitionDto&) const = default;
};

/// The item of both commands.
struct EntityDefinitionRequest : EntityDefinitionDto {
  bool operator==(const EntityDefinitionRequest&) const = default;
};

/// The item of the three responses.
struct EntityDefinitionResponse : EntityDefinitionDto {
  Platform::DateTime CreatedAt;
  std::optional<Platform::DateTime> UpdatedAt;

  bool operator==(const EntityDefinitionResponse&) const = default;
};

}  // namespace Brastoke::Application::EntityDefinition::Models

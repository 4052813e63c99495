#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/json/value.hpp"
#include "platform/openapi/json_writer.hpp"

// An OpenAPI 3.1 document model: the objects and fields that the service's own description uses, written
// as JSON in the member order of the OpenAPI object model, absent optional fields left out.
namespace Platform::OpenApi {

enum class SpecVersion : std::uint8_t { OpenApi3_1 };

/// A specification extension value ("x-..." members and other document-level additions).
class IExtension {
 public:
  virtual ~IExtension() = default;
  /// Writes exactly one JSON value.
  virtual void Write(JsonWriter& writer, SpecVersion version) const = 0;
};

/// Named extensions in the order they were added.
using Extensions = std::vector<std::pair<std::string, std::unique_ptr<IExtension>>>;

/// The JSON Schema types of a schema; several types are written as an array in this order.
enum class SchemaType : std::uint8_t {
  None = 0,
  Null = 1,
  Boolean = 2,
  Integer = 4,
  Number = 8,
  String = 16,
  Object = 32,
  Array = 64,
};

constexpr SchemaType operator|(SchemaType left, SchemaType right) noexcept {
  return static_cast<SchemaType>(static_cast<std::uint8_t>(left) | static_cast<std::uint8_t>(right));
}

struct Schema;

/// Schemas are immutable once built and may be shared: a document repeats the same schema in many
/// places, and writes each occurrence in full.
using SchemaPtr = std::shared_ptr<const Schema>;

struct SchemaProperty {
  std::string Name;
  SchemaPtr Schema;
};

/// A Schema Object.
struct Schema {
  std::optional<std::string> Const;
  std::vector<Json::Value> Examples;
  std::vector<std::string> Required;
  SchemaType Type = SchemaType::None;
  std::vector<SchemaPtr> OneOf;
  SchemaPtr Items;
  /// In the order written; names are unique.
  std::vector<SchemaProperty> Properties;
  std::optional<std::string> Description;
  std::optional<std::string> Format;
  /// Undefined when there is none.
  Json::Value Example;

  void Write(JsonWriter& writer, SpecVersion version) const;
};

struct MediaType {
  SchemaPtr Schema;
};

/// Media types by name, in the order written.
using Content = std::vector<std::pair<std::string, MediaType>>;

struct RequestBody {
  std::optional<std::string> Description;
  OpenApi::Content Content;
  bool Required = false;
};

struct Response {
  /// Required by the format: written as null when absent.
  std::optional<std::string> Description;
  OpenApi::Content Content;
};

struct Operation {
  /// Tags referenced by name.
  std::vector<std::string> Tags;
  std::optional<std::string> Summary;
  std::optional<std::string> OperationId;
  std::optional<OpenApi::RequestBody> RequestBody;
  /// Responses by status code, in the order written.
  std::vector<std::pair<std::string, Response>> Responses;
};

/// The HTTP methods of a path item, in the order they are written.
enum class OperationType : std::uint8_t { Get, Put, Post, Delete, Options, Head, Patch, Trace };

struct PathItem {
  std::map<OperationType, Operation> Operations;
};

/// The paths of a document in the order they were added.
class Paths {
 public:
  /// Throws `ArgumentException` when the document has the path already.
  void Add(std::string path, PathItem item);
  const std::vector<std::pair<std::string, PathItem>>& Items() const noexcept { return items_; }

 private:
  std::vector<std::pair<std::string, PathItem>> items_;
  std::unordered_set<std::string> names_;
};

/// An HTTP authentication scheme (the one security scheme type this model writes).
struct SecurityScheme {
  std::optional<std::string> Description;
  std::string Scheme;
  std::optional<std::string> BearerFormat;
};

struct Components {
  std::vector<std::pair<std::string, SecurityScheme>> SecuritySchemes;
};

struct Contact {
  std::optional<std::string> Name;
  std::optional<std::string> Url;
  std::optional<std::string> Email;
};

struct License {
  std::string Name;
  std::optional<std::string> Url;
};

struct Info {
  std::string Title;
  std::optional<std::string> Description;
  std::optional<OpenApi::Contact> Contact;
  std::optional<OpenApi::License> License;
  std::string Version;
  OpenApi::Extensions Extensions;
};

struct Server {
  std::string Url;
  std::optional<std::string> Description;
};

struct Document {
  OpenApi::Info Info;
  std::vector<Server> Servers;
  OpenApi::Paths Paths;
  std::optional<OpenApi::Components> Components;
  OpenApi::Extensions Extensions;

  /// The document as OpenAPI 3.1 JSON ("openapi": "3.1.2").
  std::string SerializeAsV31() const;
  void SerializeAsV31(JsonWriter& writer) const;
};

}  // namespace Platform::OpenApi

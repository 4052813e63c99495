/*
 * Turns a parsed JSON Schema document into a graph of nodes, one for each subschema it visits,
 * with the keywords to evaluate on each. A recursive walk carries its position by value, so that a
 * nested "$id" or "$schema" changes only its own subtree, and records under which location keys
 * each node can be found. References are only collected during the walk and are linked once it has
 * ended, because a target may come later in the document. Nodes, resources and aliases live in
 * deques, whose elements stay put while more are appended, and raw pointers to them rely on that.
 * A malformed keyword value throws an InvalidSchemaException that carries the keyword's location.
 */
#include "jsonschema/compiler.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "jsonschema/evaluator.hpp"
#include "jsonschema/keywords.hpp"
#include "jsonschema/reference_cycles.hpp"
#include "jsonschema/registry.hpp"
#include "jsonschema/schema_exceptions.hpp"
#include "platform/uri/uri.hpp"

namespace JsonSchema::Detail {
namespace {

using Platform::PercentDecode;
using Platform::ResolveUri;
using Platform::SplitFragment;

// The key under which a schema location is looked up: the URI without fragment, '#', the decoded fragment.
std::string LocationKey(std::string_view uriWithoutFragment, std::string_view fragment) {
  // The '#' is written even when the fragment is empty, so the key of a resource root "u" is "u#",
  // the same form that Place::Location builds. The two must agree, or references would miss nodes
  // that exist.
  std::string key(uriWithoutFragment);
  key.push_back('#');
  key.append(fragment);
  return key;
}

// Bounds the recursion of Compile. Each pointer token counts as one level, so a schema under
// "properties" costs two: 100 nested "properties" reach depth 200 and pass, and one more throws.
constexpr std::size_t kMaxSchemaDepth = 200;

struct Vocab {
  std::string_view uri;
  std::uint32_t bit;
};
// Matched by exact URI in ReadVocabulary; a vocabulary that is not in this table contributes no
// bit.
constexpr Vocab kVocabularies[] = {
    {"https://json-schema.org/draft/2020-12/vocab/core", kCore},
    {"https://json-schema.org/draft/2020-12/vocab/applicator", kApplicator},
    {"https://json-schema.org/draft/2020-12/vocab/unevaluated", kUnevaluated},
    {"https://json-schema.org/draft/2020-12/vocab/validation", kValidation},
    {"https://json-schema.org/draft/2020-12/vocab/meta-data", kMetaData},
    {"https://json-schema.org/draft/2020-12/vocab/format-annotation", kFormatAnnotation},
    {"https://json-schema.org/draft/2020-12/vocab/format-assertion", kFormatAssertion},
    {"https://json-schema.org/draft/2020-12/vocab/content", kContent},
};

// Drops one trailing '#', so that a meta-schema URI written with an empty fragment compares equal
// to the one without.
std::string_view WithoutEmptyFragment(std::string_view uri) {
  return uri.ends_with('#') ? uri.substr(0, uri.size() - 1) : uri;
}

// Folds the drafts into the two behaviours the compiler knows: 2019-09 is handled as 2020-12, and
// draft-03 to draft-07 as Draft 7. An empty result makes DialectOf look for a custom meta-schema.
std::optional<Draft> KnownDraft(std::string_view uri) {
  uri = WithoutEmptyFragment(uri);
  if (uri == "https://json-schema.org/draft/2020-12/schema" || uri == "https://json-schema.org/draft/2019-09/schema")
    return Draft::Draft2020;
  for (std::string_view old : {"draft-07", "draft-06", "draft-04", "draft-03"}) {
    for (std::string_view scheme : {"http://", "https://"}) {
      std::string known = std::string(scheme) + "json-schema.org/" + std::string(old) + "/schema";
      if (uri == known) return Draft::Draft7;
    }
  }
  return std::nullopt;
}

// A name's position is its id in Slots. The order is free, because ids are obtained through K, but
// a keyword that is not listed here gets no slot. The literals have static storage, so keywords
// can keep string views of them.
constexpr std::string_view kKeywordNames[] = {
    "$schema",
    "$id",
    "$ref",
    "$dynamicRef",
    "$anchor",
    "$dynamicAnchor",
    "$defs",
    "definitions",
    "type",
    "enum",
    "const",
    "minimum",
    "maximum",
    "exclusiveMinimum",
    "exclusiveMaximum",
    "multipleOf",
    "minLength",
    "maxLength",
    "minItems",
    "maxItems",
    "minProperties",
    "maxProperties",
    "pattern",
    "uniqueItems",
    "required",
    "dependentRequired",
    "format",
    "allOf",
    "anyOf",
    "oneOf",
    "not",
    "if",
    "then",
    "else",
    "properties",
    "patternProperties",
    "additionalProperties",
    "dependentSchemas",
    "dependencies",
    "propertyNames",
    "items",
    "prefixItems",
    "additionalItems",
    "contains",
    "minContains",
    "maxContains",
    "unevaluatedItems",
    "unevaluatedProperties",
    "contentSchema",
};
constexpr std::size_t kKeywordCount = std::size(kKeywordNames);

// Being consteval, it costs nothing at run time, and a name missing from the table reaches the
// throw during constant evaluation, which stops the build.
consteval std::size_t K(std::string_view name) {
  for (std::size_t i = 0; i < kKeywordCount; ++i)
    if (kKeywordNames[i] == name) return i;
  throw "not a keyword";
}

/// The keyword members of one schema object, found in one pass over its members.
class Slots {
 public:
  // Stores pointers into the object instead of copies, so the slots are usable only while the
  // document stays alive and unchanged.
  explicit Slots(const Json::Value& object) {
    // Built once, on first use, and shared by later calls. It is allocated and not deleted, so no
    // destructor runs on it at program exit.
    static const auto* ids = [] {
      auto* map = new std::unordered_map<std::string_view, std::size_t>();
      for (std::size_t i = 0; i < kKeywordCount; ++i) map->emplace(kKeywordNames[i], i);
      return map;
    }();
    for (std::size_t i = 0, n = Json::Size(object); i < n; ++i)
      if (auto found = ids->find(Json::KeyAt(object, i)); found != ids->end())
        values_[found->second] = &Json::ValueAt(object, i);
  }
  // Null when the schema lacks the keyword. The id is not range checked; it must come from K or
  // from one of the tables below.
  const Json::Value* operator[](std::size_t id) const noexcept { return values_[id]; }

 private:
  std::array<const Json::Value*, kKeywordCount> values_{};
};

struct NumberBound {
  std::size_t id;
  Bound bound;
};
constexpr NumberBound kNumberBounds[] = {{K("minimum"), Bound::Minimum},
                                         {K("maximum"), Bound::Maximum},
                                         {K("exclusiveMinimum"), Bound::ExclusiveMinimum},
                                         {K("exclusiveMaximum"), Bound::ExclusiveMaximum}};

// The type bit is handed to the keyword, so that "minLength", for example, concerns strings alone
// and leaves other instances to pass.
struct CountBound {
  std::size_t id;
  std::uint8_t appliesTo;
  bool isMinimum;
};
constexpr CountBound kCountBounds[] = {{K("minLength"), kStringBit, true},     {K("maxLength"), kStringBit, false},
                                       {K("minItems"), kArrayBit, true},       {K("maxItems"), kArrayBit, false},
                                       {K("minProperties"), kObjectBit, true}, {K("maxProperties"), kObjectBit, false}};

struct Alternative {
  std::size_t id;
  Combinator kind;
};
constexpr Alternative kAlternatives[] = {
    {K("allOf"), Combinator::AllOf}, {K("anyOf"), Combinator::AnyOf}, {K("oneOf"), Combinator::OneOf}};

/// The resources around an embedded resource, each with the JSON Pointer from it to the embedded root.
using Outers = std::vector<std::pair<std::string, std::string>>;

/// Where a subschema sits: its resource and JSON Pointer in it, and the resources around that one.
struct Place {
  // Points into Compiled::resources and is not owned. Subschemas copy it until one of them opens a
  // resource of its own.
  Resource* resource = nullptr;
  // Empty at the resource's root; otherwise a chain of escaped tokens, each after a '/'.
  std::string pointer;
  // Null when no enclosing resource has to be recorded; otherwise points into the compiler's deque
  // of lists, shared by all places below.
  const Outers* outers = nullptr;
  Dialect dialect;
  // Keeps counting across embedded resources, although the pointer restarts there, so an "$id"
  // does not reset the nesting limit.
  std::size_t depth = 0;

  // The token is escaped here, so callers pass raw member names: from "/properties", the token
  // "a/b" leads to "/properties/a~1b".
  Place Child(std::string_view token) const {
    Place child{resource, {}, outers, dialect, depth + 1};
    child.pointer.reserve(pointer.size() + token.size() + 1);
    child.pointer = pointer;
    child.pointer.push_back('/');
    AppendEscapedPointerToken(child.pointer, token);
    return child;
  }
  // For a schema inside a named container, such as "/properties/name" or "/allOf/0"; it adds two
  // to the depth.
  Place Child(std::string_view token, std::string_view second) const { return Child(token).Child(second); }
  std::string Location() const {
    std::string location;
    location.reserve(resource->uri.size() + pointer.size() + 1);
    location = resource->uri;
    location.push_back('#');
    location += pointer;
    return location;
  }
};

class Compiler {
 public:
  // Both arguments are held by reference and must outlive the compiler.
  Compiler(Compiled& out, const CompileOptions& options) : out_(out), options_(options) {}

  void CompileRoot(const Json::Value& document) {
    // The fragment is cut off because base URIs are joined with '#' and a pointer to form keys.
    std::string base = options_.retrievalUri.empty() ? std::string(Schema::kDefaultBaseUri)
                                                     : SplitFragment(options_.retrievalUri).withoutFragment;
    Resource& resource = out_.resources.emplace_back();
    resource.uri = base;
    resourceValues_.emplace_back(&resource, &document);
    Place place;
    place.resource = &resource;
    // This is only the starting dialect; a "$schema" in the document replaces it in Compile.
    if (!options_.defaultMetaSchema.empty()) place.dialect = DialectOf(options_.defaultMetaSchema);
    // Needed for a document that is just true or false: Compile returns for it before it reaches
    // its own assignment of the root dialect.
    rootDialect_ = place.dialect;
    out_.root = Compile(document, place, true);
    out_.dialect = rootDialect_;
    // The root's resource is read from the node, not from the local one, since an "$id" at the
    // root may have opened another. With retrieval URI "r" and an "$id" resolving to "i", the
    // document answers to "i" and then "r".
    out_.documentUris.push_back(out_.root->resource->uri);
    if (!options_.retrievalUri.empty() && out_.root->resource->uri != base) out_.documentUris.push_back(base);
    if (Json::TypeOf(document) == Json::Type::Object)
      if (const Json::Value* vocabulary = Json::Find(document, "$vocabulary")) ReadVocabulary(*vocabulary);
    // Must come last: a reference can point forward, and its target has a location key only after
    // the walk has passed it.
    LinkReferences();
  }

 private:
  // The place is taken by value because "$schema" and "$id" modify it here for this node and its
  // descendants, and siblings must not see that.
  const Node* Compile(const Json::Value& value, Place place, bool documentRoot = false) {
    if (place.depth > kMaxSchemaDepth)
      throw InvalidSchemaException(place.Location(), "Schema is nested deeper than the limit");
    // This reference stays valid while nested calls append further nodes, which a vector would not
    // guarantee.
    Node& node = out_.nodes.emplace_back();
    auto type = Json::TypeOf(value);
    // A boolean schema has no members, so it can open no resource and declare no anchors; its
    // constant is the whole result.
    if (type == Json::Type::Boolean) {
      node.constant = Json::Bool(value);
      Register(node, place);
      return &node;
    }
    if (type != Json::Type::Object) throw InvalidSchemaException(place.Location(), "A schema must be an object or a boolean");
    Slots slots(value);
    // Read before "$id", because the draft decides how an "$id" is interpreted. It is honoured at
    // any level, not just at the root.
    if (const Json::Value* schemaUri = slots[K("$schema")]; schemaUri && Json::TypeOf(*schemaUri) == Json::Type::String)
      place.dialect = DialectOf(Json::String(*schemaUri));
    if (documentRoot) rootDialect_ = place.dialect;
    bool draft7 = place.dialect.draft == Draft::Draft7;
    bool hasReference = slots[K("$ref")] != nullptr;
    // Has to run before the node is registered: it may replace the resource and clear the pointer
    // from which the location is made.
    EnterResource(node, value, slots, place, draft7 && hasReference, documentRoot);
    Register(node, place);
    RegisterAnchors(node, slots, place);
    // In Draft 7 a "$ref" overrides its siblings, so the reference becomes the node's only
    // keyword. "definitions" beside it is still compiled, as other references may lead into it.
    if (draft7 && hasReference) {
      CompileContainers(slots, place, K("definitions"));
      AddReference(node, slots, place, K("$ref"));
      return &node;
    }
    CompileKeywords(node, slots, place);
    return &node;
  }

  void EnterResource(Node& node, const Json::Value& value, const Slots& slots, Place& place, bool idIgnored,
                     bool documentRoot) {
    node.resource = place.resource;
    const Json::Value* id = slots[K("$id")];
    // With no usable "$id", the node simply belongs to the resource around it.
    if (!id || idIgnored || Json::TypeOf(*id) != Json::Type::String) return;
    std::string_view text = Json::String(*id);
    // In Draft 7 an "$id" such as "#item" names an anchor and opens no resource; RegisterAnchors
    // picks it up.
    if (place.dialect.draft == Draft::Draft7 && text.starts_with('#')) return;
    auto parts = SplitFragment(ResolveUri(place.resource->uri, text));
    // The root's "$id" resolves to the base the resource already has, so a second resource would
    // only duplicate it.
    if (parts.withoutFragment == place.resource->uri && place.pointer.empty()) return;
    // The default base URI names nothing, so a root with an "$id" is known by its "$id" alone.
    if (!documentRoot || !options_.retrievalUri.empty()) {
      // Records how to reach this resource from those around it. If A holds B at "/$defs/b" and B
      // holds C at "/$defs/c", then C's list is B with "/$defs/c" and A with "/$defs/b/$defs/c".
      Outers& outers = outers_.emplace_back();
      outers.emplace_back(place.resource->uri, place.pointer);
      if (place.outers)
        for (const auto& [uri, prefix] : *place.outers) outers.emplace_back(uri, prefix + place.pointer);
      // Assigned only after the loop has read the enclosing list. Lists sit in a deque, so the
      // earlier ones that other places point to do not move.
      place.outers = &outers;
    }
    Resource& resource = out_.resources.emplace_back();
    resource.uri = parts.withoutFragment;
    // Kept so that CompileOnDemand can later walk pointers starting from this resource's own root.
    resourceValues_.emplace_back(&resource, &value);
    place.resource = &resource;
    // From here on, pointers are relative to the new resource.
    place.pointer.clear();
    node.resource = &resource;
    node.resourceRoot = true;
  }

  // The primary location uses the nearest resource, and each enclosing one adds an alias: "/items"
  // inside a resource embedded in A at "/$defs/b" is also found as "A#/$defs/b/items".
  void Register(Node& node, const Place& place) {
    node.resource = place.resource;
    node.location = place.Location();
    if (place.outers)
      for (const auto& [uri, prefix] : *place.outers) out_.aliases.emplace_back(LocationKey(uri, prefix + place.pointer), &node);
  }

  // Anchors share the alias list with pointers, so linking needs just one lookup for either kind
  // of reference.
  void RegisterAnchor(Node& node, const Place& place, std::string_view name) {
    out_.aliases.emplace_back(LocationKey(place.resource->uri, name), &node);
  }

  void RegisterAnchors(Node& node, const Slots& slots, const Place& place) {
    // Draft 7 has no "$anchor"; the name is the fragment of "$id". It is skipped beside a "$ref",
    // which overrides its siblings.
    if (place.dialect.draft == Draft::Draft7) {
      const Json::Value* id = slots[K("$id")];
      if (id && Json::TypeOf(*id) == Json::Type::String && !slots[K("$ref")]) {
        std::string_view text = Json::String(*id);
        // An "$id" that ends in a bare '#' declares no name. The fragment is percent-decoded
        // because location keys hold decoded fragments.
        if (auto hash = text.find('#'); hash != std::string_view::npos && hash + 1 < text.size())
          RegisterAnchor(node, place, PercentDecode(text.substr(hash + 1)));
      }
      return;
    }
    if (const Json::Value* anchor = slots[K("$anchor")]; anchor && Json::TypeOf(*anchor) == Json::Type::String)
      RegisterAnchor(node, place, Json::String(*anchor));
    // Registered twice on purpose: as an ordinary anchor, which a plain "$ref" can reach, and in
    // the resource's own list, which FindDynamicAnchor searches by name.
    if (const Json::Value* anchor = slots[K("$dynamicAnchor")];
        anchor && Json::TypeOf(*anchor) == Json::Type::String) {
      node.dynamicAnchor = std::string(Json::String(*anchor));
      RegisterAnchor(node, place, node.dynamicAnchor);
      place.resource->dynamicAnchors.emplace_back(node.dynamicAnchor, &node);
    }
  }

  // The order of the calls sets the order of the node's keywords. References go to the front and
  // "unevaluated*" to the end, since what is left unevaluated depends on the outcome of the
  // others.
  void CompileKeywords(Node& node, const Slots& slots, const Place& place) {
    bool draft7 = place.dialect.draft == Draft::Draft7;
    std::uint32_t vocabularies = place.dialect.vocabularies;
    auto& keywords = node.keywords;
    if (draft7) {
      CompileContainers(slots, place, K("definitions"));
    } else {
      CompileContainers(slots, place, K("$defs"));
      AddReference(node, slots, place, K("$ref"));
      AddReference(node, slots, place, K("$dynamicRef"));
    }
    if (vocabularies & kValidation) CompileValidation(node, slots, place);
    // Draft 7 handles "format" whatever the vocabularies say. The flag passed along is true only
    // for the newer draft with the format-assertion bit, which is not in the default set and so
    // takes a meta-schema that declares it.
    if ((vocabularies & (kFormatAnnotation | kFormatAssertion)) || draft7) {
      if (const Json::Value* format = slots[K("format")]; format && Json::TypeOf(*format) == Json::Type::String)
        keywords.push_back(std::make_unique<FormatKeyword>(std::string(Json::String(*format)),
                                                           !draft7 && (vocabularies & kFormatAssertion)));
    }
    if (vocabularies & kApplicator) CompileApplicators(node, slots, place);
    if (vocabularies & kContent) {
      // The node is compiled but given to no keyword: the content schema is checked for form and
      // can be the target of a reference, but does not constrain the instance.
      if (const Json::Value* content = slots[K("contentSchema")]) Compile(*content, place.Child("contentSchema"));
    }
    if (!draft7 && (vocabularies & kUnevaluated)) CompileUnevaluated(node, slots, place);
  }

  void CompileValidation(Node& node, const Slots& slots, const Place& place) {
    auto& keywords = node.keywords;
    // Stored apart from the other keywords; the mask in the node is filled in by the same call.
    if (const Json::Value* type = slots[K("type")]) node.type = CompileType(*type, place, node.typeMask);
    if (const Json::Value* values = slots[K("enum")]) {
      if (Json::TypeOf(*values) != Json::Type::Array) throw Invalid(place, "enum", "must be an array");
      // The value is copied into the result, which outlives the source document. A deque keeps the
      // address handed to the keyword stable as more values are added.
      keywords.push_back(std::make_unique<EnumKeyword>(&out_.values.emplace_back(*values)));
    }
    if (const Json::Value* constant = slots[K("const")])
      keywords.push_back(std::make_unique<ConstKeyword>(&out_.values.emplace_back(*constant)));
    for (auto [id, bound] : kNumberBounds) {
      std::string_view name = kKeywordNames[id];
      if (const Json::Value* limit = slots[id]) {
        RequireNumber(*limit, place, name);
        keywords.push_back(std::make_unique<NumberBoundKeyword>(name, bound, *limit->IfNumber()));
      }
    }
    if (const Json::Value* divisor = slots[K("multipleOf")]) {
      RequireNumber(*divisor, place, "multipleOf");
      // A divisor of zero or below is rejected here, so the keyword is built with positive
      // divisors only.
      if (!(*divisor->IfNumber() > Platform::Json::Number())) throw Invalid(place, "multipleOf", "must be greater than 0");
      keywords.push_back(std::make_unique<MultipleOfKeyword>(*divisor->IfNumber()));
    }
    for (auto [id, appliesTo, isMinimum] : kCountBounds) {
      std::string_view name = kKeywordNames[id];
      if (const Json::Value* limit = slots[id])
        keywords.push_back(std::make_unique<CountBoundKeyword>(name, appliesTo, isMinimum, Count(*limit, place, name)));
    }
    if (const Json::Value* pattern = slots[K("pattern")]) {
      if (Json::TypeOf(*pattern) != Json::Type::String) throw Invalid(place, "pattern", "must be a string");
      std::string source(Json::String(*pattern));
      keywords.push_back(std::make_unique<PatternKeyword>(CompileRegex(source, place, "pattern"), source));
    }
    // False, or a value that is not a boolean, imposes nothing and adds no keyword.
    if (const Json::Value* unique = slots[K("uniqueItems")];
        unique && Json::TypeOf(*unique) == Json::Type::Boolean && Json::Bool(*unique))
      keywords.push_back(std::make_unique<UniqueItemsKeyword>());
    if (const Json::Value* required = slots[K("required")]) {
      auto names = Names(*required, place, "required");
      // An empty list can't fail, so it costs no keyword.
      if (!names.empty()) keywords.push_back(std::make_unique<RequiredKeyword>(std::move(names)));
    }
    // In Draft 7 the same rule is written as an array inside "dependencies", which
    // CompileObjectApplicators handles.
    if (place.dialect.draft == Draft::Draft2020) {
      if (const Json::Value* dependent = slots[K("dependentRequired")]) {
        if (Json::TypeOf(*dependent) != Json::Type::Object) throw Invalid(place, "dependentRequired", "must be an object");
        DependentRequiredKeyword::Dependencies dependencies;
        for (std::size_t i = 0, n = Json::Size(*dependent); i < n; ++i)
          dependencies.emplace_back(std::string(Json::KeyAt(*dependent, i)),
                                    Names(Json::ValueAt(*dependent, i), place, "dependentRequired"));
        keywords.push_back(std::make_unique<DependentRequiredKeyword>("dependentRequired", std::move(dependencies)));
      }
    }
  }

  // Collects the types twice: as a bit mask for the check and as a list that keeps their written
  // order. A lone name is treated like an array of one, and ["string", "null"] sets two bits and
  // lists two entries.
  std::unique_ptr<Keyword> CompileType(const Json::Value& type, const Place& place, std::uint8_t& mask) {
    std::vector<std::uint8_t> named;
    auto add = [&](const Json::Value& name) {
      if (Json::TypeOf(name) != Json::Type::String) throw Invalid(place, "type", "must name JSON types");
      // A zero bit means that the name is no known type.
      std::uint8_t bit = TypeBitFromName(Json::String(name));
      if (!bit) throw Invalid(place, "type", "names an unknown type " + Json::QuoteString(Json::String(name)));
      mask |= bit;
      named.push_back(bit);
    };
    if (Json::TypeOf(type) == Json::Type::Array) {
      if (Json::Size(type) == 0) throw Invalid(place, "type", "must name JSON types");
      for (std::size_t i = 0, n = Json::Size(type); i < n; ++i) add(Json::At(type, i));
    } else {
      add(type);
    }
    return std::make_unique<TypeKeyword>(mask, std::move(named));
  }

  void CompileApplicators(Node& node, const Slots& slots, const Place& place) {
    bool draft7 = place.dialect.draft == Draft::Draft7;
    auto& keywords = node.keywords;
    for (auto [id, kind] : kAlternatives) {
      std::string_view name = kKeywordNames[id];
      if (const Json::Value* branches = slots[id])
        keywords.push_back(std::make_unique<CombinatorKeyword>(name, kind, CompileArray(*branches, place, name)));
    }
    if (const Json::Value* negated = slots[K("not")])
      keywords.push_back(std::make_unique<NotKeyword>(Compile(*negated, place.Child("not"))));
    // Compiled even without an "if", so that references can lead into them and their errors are
    // reported. No keyword uses them in that case.
    const Node* then = Optional(slots, place, K("then"));
    const Node* otherwise = Optional(slots, place, K("else"));
    if (const Json::Value* condition = slots[K("if")])
      keywords.push_back(std::make_unique<ConditionalKeyword>(Compile(*condition, place.Child("if")), then, otherwise));
    CompileObjectApplicators(node, slots, place);
    if (const Json::Value* names = slots[K("propertyNames")])
      keywords.push_back(std::make_unique<PropertyNamesKeyword>(Compile(*names, place.Child("propertyNames"))));
    CompileItems(node, slots, place);
    if (const Json::Value* contains = slots[K("contains")]) {
      std::optional<std::uint64_t> minimum, maximum;
      // Draft 7 does not know these limits and leaves both unset. Without "contains" they are not
      // even read.
      if (!draft7) {
        if (const Json::Value* limit = slots[K("minContains")]) minimum = Count(*limit, place, "minContains");
        if (const Json::Value* limit = slots[K("maxContains")]) maximum = Count(*limit, place, "maxContains");
      }
      keywords.push_back(std::make_unique<ContainsKeyword>(Compile(*contains, place.Child("contains")), minimum, maximum));
    }
  }

  // "properties", "patternProperties" and "additionalProperties" go into one keyword, because the
  // last applies just to members that the first two did not match.
  void CompileObjectApplicators(Node& node, const Slots& slots, const Place& place) {
    bool draft7 = place.dialect.draft == Draft::Draft7;
    std::vector<std::pair<std::string, const Node*>> properties;
    if (const Json::Value* members = slots[K("properties")]) properties = CompileMap(*members, place, "properties");
    std::vector<PropertiesKeyword::PatternSchema> patterns;
    if (const Json::Value* members = slots[K("patternProperties")]) {
      for (auto& [source, schema] : CompileMap(*members, place, "patternProperties"))
        patterns.push_back({CompileRegex(source, place, "patternProperties"), source, schema});
    }
    const Node* additional = Optional(slots, place, K("additionalProperties"));
    // An empty "properties" object on its own yields no keyword.
    if (!properties.empty() || !patterns.empty() || additional)
      node.keywords.push_back(
          std::make_unique<PropertiesKeyword>(std::move(properties), std::move(patterns), additional));
    std::string_view dependentName = draft7 ? "dependencies" : "dependentSchemas";
    const Json::Value* dependencies = draft7 ? slots[K("dependencies")] : slots[K("dependentSchemas")];
    if (!dependencies) return;
    if (Json::TypeOf(*dependencies) != Json::Type::Object) throw Invalid(place, dependentName, "must be an object");
    DependentSchemasKeyword::Dependencies schemas;
    DependentRequiredKeyword::Dependencies required;
    // Draft 7 mixes two kinds of entries under one name: {"a": ["b"], "c": {}} puts "a" in the
    // required lists and "c" in the schemas. In the newer draft an array goes to Compile, which
    // rejects it as not being a schema.
    for (std::size_t i = 0, n = Json::Size(*dependencies); i < n; ++i) {
      std::string name(Json::KeyAt(*dependencies, i));
      const Json::Value& dependency = Json::ValueAt(*dependencies, i);
      if (draft7 && Json::TypeOf(dependency) == Json::Type::Array) {
        required.emplace_back(name, Names(dependency, place, dependentName));
      } else {
        schemas.emplace_back(name, Compile(dependency, place.Child(dependentName, name)));
      }
    }
    if (!required.empty())
      node.keywords.push_back(std::make_unique<DependentRequiredKeyword>(dependentName, std::move(required)));
    if (!schemas.empty())
      node.keywords.push_back(std::make_unique<DependentSchemasKeyword>(dependentName, std::move(schemas)));
  }

  void CompileItems(Node& node, const Slots& slots, const Place& place) {
    const Json::Value* items = slots[K("items")];
    // In Draft 7 an array under "items" gives schemas by position and "additionalItems" covers the
    // rest; a single schema covers all items, and "additionalItems" is then not read.
    if (place.dialect.draft == Draft::Draft7) {
      if (!items) return;
      if (Json::TypeOf(*items) == Json::Type::Array) {
        auto prefix = CompileArray(*items, place, "items");
        const Node* additional = Optional(slots, place, K("additionalItems"));
        node.keywords.push_back(std::make_unique<ItemsKeyword>("items", std::move(prefix), "additionalItems", additional));
      } else {
        node.keywords.push_back(std::make_unique<ItemsKeyword>("items", std::vector<const Node*>{}, "items",
                                                               Compile(*items, place.Child("items"))));
      }
      return;
    }
    // Here the positional schemas have their own keyword and "items" covers what follows them.
    // With "prefixItems" of length 2, "items" starts at index 2.
    std::vector<const Node*> prefix;
    if (const Json::Value* prefixItems = slots[K("prefixItems")]) prefix = CompileArray(*prefixItems, place, "prefixItems");
    const Node* rest = items ? Compile(*items, place.Child("items")) : nullptr;
    if (!prefix.empty() || rest)
      node.keywords.push_back(std::make_unique<ItemsKeyword>("prefixItems", std::move(prefix), "items", rest));
  }

  void CompileUnevaluated(Node& node, const Slots& slots, const Place& place) {
    if (const Json::Value* items = slots[K("unevaluatedItems")]) {
      node.keywords.push_back(
          std::make_unique<UnevaluatedItemsKeyword>(Compile(*items, place.Child("unevaluatedItems"))));
      // Marks that this node needs a record of the items its other keywords evaluated.
      node.tracksItems = true;
    }
    if (const Json::Value* properties = slots[K("unevaluatedProperties")]) {
      node.keywords.push_back(
          std::make_unique<UnevaluatedPropertiesKeyword>(Compile(*properties, place.Child("unevaluatedProperties"))));
      node.tracksProperties = true;
    }
  }

  // Adds the keyword unlinked and remembers it for LinkReferences. With base "u", the reference
  // "#/$defs/a" gets the key "u#/$defs/a".
  void AddReference(Node& node, const Slots& slots, const Place& place, std::size_t id) {
    std::string_view name = kKeywordNames[id];
    const Json::Value* reference = slots[id];
    if (!reference) return;
    if (Json::TypeOf(*reference) != Json::Type::String) throw Invalid(place, name, "must be a string");
    std::string uri = ResolveUri(place.resource->uri, Json::String(*reference));
    auto parts = SplitFragment(uri);
    std::optional<std::string> dynamicAnchor;
    // A fragment that starts with '/' is a JSON Pointer, and an empty one means the whole
    // resource; anything else is an anchor name.
    bool isAnchor = !parts.fragment.empty() && parts.fragment[0] != '/';
    // A "$dynamicRef" is dynamic only when it names an anchor; with a pointer it is created
    // without one, as a "$ref" is.
    if (name == "$dynamicRef" && isAnchor) dynamicAnchor = parts.fragment;
    auto keyword = std::make_unique<ReferenceKeyword>(name, uri, LocationKey(parts.withoutFragment, parts.fragment),
                                                      place.Child(name).Location(), std::move(dynamicAnchor));
    // The raw pointer is taken before the move below. It stays good because moving a unique_ptr
    // does not move the keyword it owns.
    references_.push_back({&node, keyword.get()});
    node.keywords.insert(node.keywords.begin(), std::move(keyword));
  }

  // The result of CompileMap is dropped: definitions apply to nothing by themselves, and compiling
  // them registers the locations that references look up.
  void CompileContainers(const Slots& slots, const Place& place, std::size_t id) {
    if (const Json::Value* members = slots[id]) CompileMap(*members, place, kKeywordNames[id]);
  }

  // Keeps the order of the members in the document. The key serves both as the returned name and
  // as a pointer token.
  std::vector<std::pair<std::string, const Node*>> CompileMap(const Json::Value& members, const Place& place,
                                                              std::string_view name) {
    if (Json::TypeOf(members) != Json::Type::Object) throw Invalid(place, name, "must be an object");
    std::vector<std::pair<std::string, const Node*>> out;
    for (std::size_t i = 0, n = Json::Size(members); i < n; ++i) {
      std::string key(Json::KeyAt(members, i));
      out.emplace_back(key, Compile(Json::ValueAt(members, i), place.Child(name, key)));
    }
    return out;
  }

  std::vector<const Node*> CompileArray(const Json::Value& branches, const Place& place, std::string_view name) {
    if (Json::TypeOf(branches) != Json::Type::Array || Json::Size(branches) == 0)
      throw Invalid(place, name, "must be a non-empty array");
    std::vector<const Node*> out;
    for (std::size_t i = 0, n = Json::Size(branches); i < n; ++i)
      out.push_back(Compile(Json::At(branches, i), place.Child(name, std::to_string(i))));
    return out;
  }

  // Null means that the keyword is absent. A schema of false is present and yields a node.
  const Node* Optional(const Slots& slots, const Place& place, std::size_t id) {
    const Json::Value* schema = slots[id];
    return schema ? Compile(*schema, place.Child(kKeywordNames[id])) : nullptr;
  }

  std::shared_ptr<const Pattern> CompileRegex(const std::string& source, const Place& place, std::string_view name) {
    auto pattern = CompilePattern(source);
    if (!pattern) throw Invalid(place, name, "holds an invalid regular expression " + Json::QuoteString(source));
    return pattern;
  }

  std::vector<std::string> Names(const Json::Value& names, const Place& place, std::string_view name) {
    if (Json::TypeOf(names) != Json::Type::Array) throw Invalid(place, name, "must be an array of strings");
    std::vector<std::string> out;
    for (std::size_t i = 0, n = Json::Size(names); i < n; ++i) {
      const Json::Value& item = Json::At(names, i);
      if (Json::TypeOf(item) != Json::Type::String) throw Invalid(place, name, "must be an array of strings");
      out.emplace_back(Json::String(item));
    }
    return out;
  }

  // Limits are non-negative integers: -1 and 2.5 both throw.
  std::uint64_t Count(const Json::Value& limit, const Place& place, std::string_view name) {
    RequireNumber(limit, place, name);
    double number = Json::Number(limit);
    if (!Json::IsInteger(limit) || number < 0) throw Invalid(place, name, "must be a non-negative integer");
    // Converting a double outside the range of the target integer is undefined. 1.8e19 is just
    // below 2^64, about 1.845e19, so everything under it fits, and a limit such as 1e30 becomes
    // the largest count.
    if (number >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(number);
  }

  // Callers dereference IfNumber right after this check, so it must come first.
  void RequireNumber(const Json::Value& value, const Place& place, std::string_view name) {
    if (Json::TypeOf(value) != Json::Type::Number) throw Invalid(place, name, "must be a number");
  }

  // Returns the exception so that the throw stands at the call site, where the compiler can see
  // that control ends. The location includes the keyword: "type" in the schema at "u#/items" is
  // reported at "u#/items/type".
  InvalidSchemaException Invalid(const Place& place, std::string_view keyword, const std::string& problem) {
    return InvalidSchemaException(place.Child(keyword).Location(), "\"" + std::string(keyword) + "\" " + problem);
  }

  // A known draft gets the default vocabularies. Another URI takes its draft and declared
  // vocabularies from the registered meta-schema, and one that is not found falls back to the
  // 2020-12 defaults without an error.
  Dialect DialectOf(std::string_view uri) {
    Dialect dialect;
    if (auto draft = KnownDraft(uri)) {
      dialect.draft = *draft;
      return dialect;
    }
    if (!options_.metaSchemas) return dialect;
    if (const Compiled* meta = options_.metaSchemas->FindDocument(SplitFragment(uri).withoutFragment)) {
      dialect.draft = meta->dialect.draft;
      if (meta->declaredVocabularies) dialect.vocabularies = *meta->declaredVocabularies;
    }
    return dialect;
  }

  // Only the names count; the boolean beside each is not read. An object without known names
  // stores 0, which differs from leaving the value unset: unset means the defaults, 0 switches
  // every optional keyword group off.
  void ReadVocabulary(const Json::Value& vocabulary) {
    if (Json::TypeOf(vocabulary) != Json::Type::Object) return;
    std::uint32_t declared = 0;
    for (std::size_t i = 0, n = Json::Size(vocabulary); i < n; ++i) {
      for (const auto& known : kVocabularies)
        if (Json::KeyAt(vocabulary, i) == known.uri) declared |= known.bit;
    }
    out_.declaredVocabularies = declared;
  }

  /// References into the document itself are linked now; a target at a place no keyword compiled (inside an
  /// unknown keyword, say) is compiled on demand. The rest is looked up in the registry at evaluation.
  void LinkReferences() {
    // Without references nobody looks up a location here, so the index is left empty.
    if (references_.empty()) return;
    IndexNewLocations();
    // Goes by index and reads the size again each time, because CompileOnDemand can append
    // references, which also need linking and may reallocate the vector.
    for (std::size_t i = 0; i < references_.size(); ++i) {
      ReferenceKeyword& reference = *references_[i].keyword;
      if (auto found = out_.locations.find(reference.LocationKey()); found != out_.locations.end()) {
        reference.Link(found->second);
      } else if (const Node* target = CompileOnDemand(reference.LocationKey())) {
        reference.Link(target);
        // Makes the nodes just compiled findable, so that a later reference to the same place
        // shares them instead of compiling them again.
        IndexNewLocations();
      }
    }
    // Runs after the loop because looking for cycles takes the complete set of links.
    if (std::any_of(references_.begin(), references_.end(),
                    [](const auto& held) { return held.keyword->IsFixed(); }))
      MarkReferencesThatMayRevisit(out_.nodes, references_);
  }

  // The counters mark how far earlier calls got, so each entry is indexed once. The map's keys are
  // views of strings held in the deques, so those strings must not change afterwards. When a key
  // occurs twice, emplace keeps the first.
  void IndexNewLocations() {
    for (; indexedNodes_ < out_.nodes.size(); ++indexedNodes_) {
      const Node& node = out_.nodes[indexedNodes_];
      out_.locations.emplace(node.location, &node);
    }
    for (; indexedAliases_ < out_.aliases.size(); ++indexedAliases_) {
      const auto& [key, node] = out_.aliases[indexedAliases_];
      out_.locations.emplace(key, node);
    }
  }

  // Finds the resource by URI, walks the pointer through its raw JSON and compiles what is there.
  // Null leaves the reference unlinked.
  const Node* CompileOnDemand(const std::string& key) {
    auto hash = key.find('#');
    std::string_view uri = std::string_view(key).substr(0, hash);
    std::string_view pointer = std::string_view(key).substr(hash + 1);
    // An anchor that was not indexed can't be found by walking, so only pointers go further.
    if (!pointer.starts_with('/')) return nullptr;
    // The pair is copied, and the function returns right after Compile: compiling can add
    // resources to this vector, which may invalidate the loop's iterators.
    for (auto [resource, value] : resourceValues_) {
      if (resource->uri != uri) continue;
      Place place;
      place.resource = resource;
      const Json::Value* current = value;
      for (auto token : SplitPointer(pointer)) {
        current = Step(*current, token);
        if (!current) return nullptr;
        place = place.Child(token);
      }
      // A pointer may lead to a value that cannot be a schema, such as a number. Compile would
      // throw for it, while null just leaves the reference unresolved.
      if (auto type = Json::TypeOf(*current); type != Json::Type::Object && type != Json::Type::Boolean) return nullptr;
      return Compile(*current, place);
    }
    return nullptr;
  }

  // Reverses the escaping of Place::Child: "/a~1b/c" gives "a/b" and "c", and "/" gives one empty
  // token.
  static std::vector<std::string> SplitPointer(std::string_view pointer) {
    std::vector<std::string> tokens;
    while (!pointer.empty()) {
      // Drops the leading '/'. The caller has checked the first one, and the later ones are where
      // the previous token ended.
      pointer.remove_prefix(1);
      auto end = pointer.find('/');
      std::string_view raw = pointer.substr(0, end);
      std::string token;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        // Decoding in a single pass matters: "~01" becomes "~1", whereas replacing "~0" first and
        // "~1" afterwards would turn it into "/".
        if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
          token.push_back(raw[i + 1] == '0' ? '~' : '/');
          ++i;
        } else {
          token.push_back(raw[i]);
        }
      }
      tokens.push_back(std::move(token));
      pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
    }
    return tokens;
  }

  static const Json::Value* Step(const Json::Value& value, const std::string& token) {
    if (Json::TypeOf(value) == Json::Type::Object) return Json::Find(value, token);
    // Nine digits at most keep the index below 10^9, so the sum below cannot overflow even a
    // 32-bit size.
    if (Json::TypeOf(value) != Json::Type::Array || token.empty() || token.size() > 9) return nullptr;
    std::size_t index = 0;
    for (char c : token) {
      if (c < '0' || c > '9') return nullptr;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    // An index past the end gives null, as a missing object member does.
    return index < Json::Size(value) ? &Json::At(value, index) : nullptr;
  }

  Compiled& out_;
  const CompileOptions& options_;
  // The dialect the document's root ends up with; schemas that name this document as their
  // meta-schema take their draft from it.
  Dialect rootDialect_;
  std::vector<HeldReference> references_;
  // The values point into the source document, which therefore has to stay alive until compilation
  // ends.
  std::vector<std::pair<Resource*, const Json::Value*>> resourceValues_;
  // Places hold pointers to these lists, hence a deque and not a vector.
  std::deque<Outers> outers_;
  std::size_t indexedNodes_ = 0;
  std::size_t indexedAliases_ = 0;
};

}  // namespace

// The result is filled in place on the heap, because its nodes, resources and index point at one
// another and a copy would still point into the original. If compilation throws, the partial
// result is released and the caller gets only the exception.
std::shared_ptr<const Compiled> CompileDocument(const Json::Value& document, const CompileOptions& options) {
  auto compiled = std::make_shared<Compiled>();
  Compiler(*compiled, options).CompileRoot(document);
  return compiled;
}

}  // namespace JsonSchema::Detail

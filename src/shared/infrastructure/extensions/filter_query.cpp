#include "shared/infrastructure/extensions/filter_query.hpp"

#include <charconv>

#include "platform/datetime/date_time.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/enum_names.hpp"
#include "platform/text/identifier.hpp"
#include "platform/text/value_text.hpp"

namespace Brastoke::Shared::Infrastructure::Extensions {
namespace {

using Database::Parameter;
using Domains::Entities::ComparationOperator;
using Domains::Entities::Filter;
using Domains::Entities::FilterValue;
using Domains::Entities::PropertyType;
using Domains::Entities::Query;

using Platform::Text::Concat;

// Binding is a separate step done before translation, so a filter that skipped it is stopped here
// before its column or type is read. The reference points into the filter and must not outlive it.
const Domains::Entities::FieldType& BoundFieldType(const Filter& filter) {
  if (!filter.FieldType) {
    throw Platform::InvalidOperationException("Field '" + filter.Field + "' is not bound to a field type.");
  }
  return *filter.FieldType;
}

// The value as its text: a JSON string's content, a number's literal, True/False, a UUID's hyphenated
// form. A filter without a value cannot be compared with anything.
std::string ValueText(const FilterValue& value, std::string_view parameterName) {
  struct Visitor {
    std::string_view parameterName;
    std::string operator()(std::monostate) const { Missing(); }
    std::string operator()(const Platform::Uuid& uuid) const { return uuid.ToString(); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(const Platform::Json::Value& json) const {
      switch (json.GetKind()) {
        case Platform::Json::Kind::Undefined:
        case Platform::Json::Kind::Null: Missing();
        case Platform::Json::Kind::String: return json.AsString();
        case Platform::Json::Kind::Number: return std::string(json.AsNumber().Text());
        case Platform::Json::Kind::Boolean: return json.AsBoolean() ? "True" : "False";
        case Platform::Json::Kind::Array:
        // Arrays and objects become their JSON text, which then has to pass the parser of the
        // property type like any other text.
        case Platform::Json::Kind::Object: return Platform::Json::Write(json);
      }
      Missing();
    }
    // Being noreturn lets the monostate overload do without a return value and keeps the Null case
    // from running on into String.
    [[noreturn]] void Missing() const {
      throw Platform::ArgumentException("The filter for " + std::string(parameterName) + " has no value.");
    }
  };
  return std::visit(Visitor{parameterName}, value);
}

// Wildcards go into the parameter value, not into the clause: for "abc", CONTAINS gives "%abc%",
// STARTSWITH "abc%" and ENDSWITH "%abc". EQ and NE leave the text as it is, since = and != would
// take a percent sign literally. ICONTAINS needs no pattern of its own, because ILIKE in the
// clause settles the letter case.
std::string LikePattern(std::string text, std::optional<ComparationOperator> comparation) {
  if (!comparation) throw Platform::InvalidOperationException("A text filter needs an operator.");
  switch (*comparation) {
    case ComparationOperator::CONTAINS:
    case ComparationOperator::ICONTAINS: return "%" + text + "%";
    case ComparationOperator::STARTSWITH:
    case ComparationOperator::ISTARTWITH: return text + "%";
    case ComparationOperator::ENDSWITH:
    case ComparationOperator::IENDSWITH: return "%" + text;
    default: return text;
  }
}

std::string ArrayExists(const Filter& filter, int number, std::string_view alias, std::string_view like) {
  return Concat({"\r\n                EXISTS (\r\n                    SELECT 1\r\n                    FROM unnest(",
                 GetColumnName(filter, alias), ") AS ____array_item\r\n                    WHERE ____array_item ", like,
                 " ", GetParameterName(filter.Field, number), "  \r\n                )"});
}

// The state that the steps of one translation share.
class FilterQueryBuilder {
 public:
  FilterQueryBuilder(std::string_view alias, int counter) : alias_(alias), counter_(counter) {}

  // The filter, the And list and the Or list are written in this order, which also fixes the
  // numbering. With no alias, counter 0 and columns named like their fields, an EQ filter on a
  // plus Or items on b and c gives "a = @a1 AND (b = @b2 OR c = @c3)". A node with none of the
  // three writes nothing.
  void WriteNode(const Query& query) {
    // A node with more than one part joins them with AND, so the text stays well formed.
    bool first = true;
    auto separate = [&] {
      if (!first) text_ += " AND ";
      first = false;
    };
    if (query.Filter) {
      separate();
      WriteFilter(*query.Filter);
    }
    if (!query.And.empty()) {
      separate();
      WriteList(query.And, " AND ");
    }
    if (!query.Or.empty()) {
      separate();
      WriteList(query.Or, " OR ");
    }
  }

  // The caller must have checked that Cursor holds a value, as it is dereferenced here. It has to
  // run after WriteNode to take the next free number: after two filters, with counter 0 and no
  // alias, the column id gives "id>@id3".
  void WriteCursor(std::string_view idColumn, const Domains::Entities::Pagination<Platform::Uuid>& pagination) {
    auto name = GetParameterName(idColumn, ++counter_);
    // No operator is passed because a Guid is parsed as such and never becomes a LIKE pattern.
    parameters_.push_back(GetParameter(name, PropertyType::Guid, *pagination.Cursor, std::nullopt));
    // Without a filter before it, the comparison opens the condition, and a leading AND would be
    // invalid SQL.
    if (written_) text_ += " AND ";
    text_ += GetColumnName(idColumn, alias_);
    // The comparison is strict, so the row the cursor names is not returned again.
    text_ += pagination.Direction == Domains::Entities::PaginationDirection::NEXT ? ">" : "<";
    text_ += name;
  }

  // Moves the contents out, hence callable only on a builder that is being given up.
  FilterQuery Take() && { return {std::move(text_), std::move(parameters_)}; }
  std::string& Text() { return text_; }

 private:
  void WriteFilter(const Filter& filter) {
    if (!Platform::Text::IsPlainIdentifier(filter.Field)) {
      throw Platform::ArgumentException("Field '" + filter.Field +
                                        "' is not a plain name of letters, digits and underscores.");
    }
    int number = ++counter_;
    // Built before the clause is appended, so a missing or unparsable value throws before this
    // filter touches the text. Clause and parameter must share the same number, or the placeholder
    // would have no value.
    auto parameter = GetParameter(filter, number);
    written_ = true;
    // For an array column, EQ means that the array holds the value, not that two arrays are equal.
    bool isArray = BoundFieldType(filter).IsArray;
    switch (filter.Operator) {
      case ComparationOperator::EQ:
        text_ += isArray ? GetQueryEqualArray(filter, number, alias_) : GetQueryEqual(filter, number, alias_);
        break;
      case ComparationOperator::NE:
        text_ += isArray ? GetQueryNotEqualArray(filter, number, alias_) : GetQueryNotEqual(filter, number, alias_);
        break;
      case ComparationOperator::CONTAINS:
        text_ += isArray ? GetQueryContainsArray(filter, number, alias_) : GetQueryContains(filter, number, alias_);
        break;
      case ComparationOperator::ICONTAINS:
        text_ +=
            isArray ? GetQueryIContainsArray(filter, number, alias_) : GetQueryIContains(filter, number, alias_);
        break;
      default:
        throw Platform::NotSupportedException("Operator " + Platform::Text::EnumText(filter.Operator) +
                                              " is not supported for field " + filter.Field + ".");
    }
    parameters_.push_back(std::move(parameter));
  }

  // The parentheses are needed because AND binds tighter than OR: without them "x AND (a OR b)"
  // would be read as "(x AND a) OR b".
  void WriteList(const std::vector<Query>& items, std::string_view separator) {
    text_ += "(";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text_ += separator;
      WriteNode(items[i]);
    }
    text_ += ")";
  }

  std::string text_;
  std::vector<Parameter> parameters_;
  // Only a view, so the alias text must outlive the builder.
  std::string_view alias_;
  // The last number used; it is raised before each use.
  int counter_;
  // Set once a filter anywhere in the tree has been accepted; WriteCursor reads it to decide on
  // the joining AND.
  bool written_ = false;
};

}  // namespace

FilterQuery GetFilterQuery(const Domains::Entities::Get<Platform::Uuid>& request, std::string_view idColumn,
                           std::string_view alias, int counter) {
  FilterQueryBuilder builder(alias, counter);
  builder.WriteNode(request.Query);

  const auto& meta = request.Meta;
  if (meta && meta->Pagination && meta->Pagination->Cursor) builder.WriteCursor(idColumn, *meta->Pagination);

  // A reference to the builder's own text, so what is added below is part of what Take moves out.
  auto& text = builder.Text();
  // Must happen before ORDER BY is appended; after that the text would no longer be empty for a
  // request without conditions, and a WHERE with nothing to test would be written.
  if (!text.empty()) text.insert(0, " WHERE ");

  if (meta && meta->OrderBies && !meta->OrderBies->empty()) {
    text += " ORDER BY ";
    bool first = true;
    for (const auto& orderBy : *meta->OrderBies) {
      if (!first) text += ", ";
      first = false;
      if (!orderBy.FieldType) {
        throw Platform::InvalidOperationException("Field '" + orderBy.Field + "' is not bound to a field type.");
      }
      // The column comes from the bound field type; the requested field name serves only for the
      // error text.
      text += GetColumnName(orderBy.FieldType->ColumnName, alias);
      text += orderBy.Direction == Domains::Entities::OrderByDirection::ASC ? " ASC" : " DESC";
    }
  }
  // A limit of zero or less writes no LIMIT, which leaves the number of rows unbounded.
  if (meta && meta->Pagination && meta->Pagination->Limit > 0) {
    text += " LIMIT " + std::to_string(meta->Pagination->Limit);
  }
  return std::move(builder).Take();
}

std::string GetColumnName(std::string_view column, std::string_view alias) {
  if (alias.empty()) return std::string(column);
  return Concat({alias, ".", column});
}

std::string GetColumnName(const Filter& filter, std::string_view alias) {
  return GetColumnName(BoundFieldType(filter).ColumnName, alias);
}

std::string GetParameterName(std::string_view field, int number) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  return Concat({"@", field, std::string_view(digits, static_cast<std::size_t>(end - digits))});
}

Parameter GetParameter(std::string name, PropertyType type, const FilterValue& value,
                       std::optional<ComparationOperator> comparation) {
  // Taken first, while name is still intact, because the cases below move it into the parameter.
  auto text = ValueText(value, name);
  switch (type) {
    case PropertyType::DateTime: return Parameter(std::move(name), Platform::DateTimeOffset::Parse(text));
    case PropertyType::Number:
    // An array column is searched for one value, so the text is parsed as a single element.
    case PropertyType::NumberArray: return Parameter(std::move(name), Platform::Text::ParseDouble(text));
    case PropertyType::Integer:
    case PropertyType::IntegerArray: return Parameter(std::move(name), Platform::Text::ParseInt32(text));
    case PropertyType::Guid: return Parameter(std::move(name), Platform::Uuid::Parse(text));
    case PropertyType::String:
      // The only type that looks at the operator; the others ignore it, so they accept an absent
      // one.
      return Parameter(std::move(name), Platform::Pg::Value(LikePattern(std::move(text), comparation)),
                       Platform::Pg::DbType::Text);
    case PropertyType::Boolean: return Parameter(std::move(name), Platform::Text::ParseBoolean(text));
    default:
      throw Platform::NotSupportedException("Type " + Platform::Text::EnumText(type) + " is not supported for field " +
                                            name + ".");
  }
}

Parameter GetParameter(const Filter& filter, int number) {
  return GetParameter(GetParameterName(filter.Field, number), BoundFieldType(filter).PropertyType, filter.Value,
                      filter.Operator);
}

std::string GetQueryEqual(const Filter& filter, int number, std::string_view alias) {
  return Concat({GetColumnName(filter, alias), " = ", GetParameterName(filter.Field, number)});
}

std::string GetQueryEqualArray(const Filter& filter, int number, std::string_view alias) {
  return Concat({GetColumnName(filter, alias), " @> ARRAY[", GetParameterName(filter.Field, number), "]"});
}

std::string GetQueryNotEqual(const Filter& filter, int number, std::string_view alias) {
  return Concat({GetColumnName(filter, alias), " != ", GetParameterName(filter.Field, number)});
}

std::string GetQueryNotEqualArray(const Filter& filter, int number, std::string_view alias) {
  return Concat({" NOT (", GetColumnName(filter, alias), " @> ARRAY[", GetParameterName(filter.Field, number), "])"});
}

std::string GetQueryContains(const Filter& filter, int number, std::string_view alias) {
  return Concat({GetColumnName(filter, alias), " LIKE ", GetParameterName(filter.Field, number)});
}

std::string GetQueryContainsArray(const Filter& filter, int number, std::string_view alias) {
  return ArrayExists(filter, number, alias, "LIKE");
}

std::string GetQueryIContains(const Filter& filter, int number, std::string_view alias) {
  return Concat({GetColumnName(filter, alias), " ILIKE ", GetParameterName(filter.Field, number)});
}

std::string GetQueryIContainsArray(const Filter& filter, int number, std::string_view alias) {
  return ArrayExists(filter, number, alias, "ILIKE");
}

}  // namespace Brastoke::Shared::Infrastructure::Extensions

/*
 * Checks how a wire request becomes a domain request and how its fields are then bound to database
 * columns. Wire objects, built by hand or by FilterOn, go through ToGetMapper or one of the
 * narrower mappers, and the tests inspect the result. Binding is a separate, later step:
 * SetFiltersType changes an already mapped request in place, so a freshly mapped filter has no
 * FieldType yet. Expected failures go through ExpectArgumentError, which compares the message. The
 * closing tests pin the defaults, numbers and texts of the enumerations.
 */
#include "shared/infrastructure/extensions/get_extensions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"
#include "platform/uuid/uuid.hpp"

namespace {

namespace Domain = Brastoke::Shared::Domains::Entities;
namespace Wire = Brastoke::Shared::Models;
using namespace Brastoke::Shared::Infrastructure::Extensions;
using Platform::Uuid;

// Gives a leaf query: one filter, with And and Or left absent. The value is fixed because the
// callers look at fields, operators and bindings, not at values.
Wire::Query FilterOn(std::string field, Wire::ComparationOperator op = Wire::ComparationOperator::eq) {
  Wire::Query query;
  query.Filter = Wire::Filter{std::move(field), op, Domain::FilterValue(std::string("v"))};
  return query;
}

// Passes only when the call throws ArgumentException with exactly this message. The comparison is
// by content because message is a string_view. Other exception types are not caught here and reach
// the test framework, which reports them as failures.
template <typename F>
void ExpectArgumentError(F&& call, std::string_view message) {
  try {
    call();
    // Without this line a call that returns normally would let the test pass.
    ADD_FAILURE() << "no exception; expected: " << message;
  } catch (const Platform::ArgumentException& error) {
    EXPECT_EQ(error.what(), message);
  }
}

TEST(ToGetMapper, RequestWithoutQueryOrMetaGivesEmptyQueryAndNoMeta) {
  const auto get = ToGetMapper(Wire::GetRequestBase<Uuid>{});
  EXPECT_TRUE(get.Query.And.empty());
  EXPECT_TRUE(get.Query.Or.empty());
  EXPECT_FALSE(get.Query.Filter.has_value());
  EXPECT_FALSE(get.Meta.has_value());
}

TEST(ToGetMapper, FilterKeepsFieldAndValueAndDefaultsToEqual) {
  Wire::Query query;
  // The operator is left at its default, so the EQ expected below comes from the wire type's own
  // eq.
  query.Filter = Wire::Filter{};
  query.Filter->Field = "slug";
  query.Filter->Value = Platform::Json::Value("abc");
  const auto get = ToGetMapper(Wire::GetRequestBase<Uuid>{query, std::nullopt});
  ASSERT_TRUE(get.Query.Filter.has_value());
  EXPECT_EQ(get.Query.Filter->Field, "slug");
  EXPECT_EQ(get.Query.Filter->Operator, Domain::ComparationOperator::EQ);
  EXPECT_EQ(std::get<Platform::Json::Value>(get.Query.Filter->Value), Platform::Json::Value("abc"));
  EXPECT_FALSE(get.Query.Filter->FieldType.has_value());
}

TEST(ToGetMapper, NestedListsKeepTheirOrderAndAbsentOrEmptyListsGiveEmptyOnes) {
  Wire::Query root;
  root.And = std::vector<Wire::Query>{FilterOn("a"), FilterOn("b")};
  Wire::Query inner;
  inner.Or = std::vector<Wire::Query>{FilterOn("c")};
  // This list is present but empty, while root.Or is never set; both must come out as empty domain
  // lists.
  inner.And = std::vector<Wire::Query>{};
  // The query is copied here, so inner has to be complete before this line. It lands third, at
  // index 2.
  root.And->push_back(inner);
  const auto mapped = MapperQuery(root);
  // An ASSERT, because the indexing below would read past the end if the size were wrong.
  ASSERT_EQ(mapped.And.size(), 3u);
  EXPECT_EQ(mapped.And[0].Filter->Field, "a");
  EXPECT_EQ(mapped.And[1].Filter->Field, "b");
  EXPECT_TRUE(mapped.And[2].And.empty());
  ASSERT_EQ(mapped.And[2].Or.size(), 1u);
  EXPECT_EQ(mapped.And[2].Or[0].Filter->Field, "c");
  EXPECT_TRUE(mapped.Or.empty());
}

TEST(MapperOperator, EveryWireNameMapsToTheDomainMemberOfTheSameMeaning) {
  using W = Wire::ComparationOperator;
  using D = Domain::ComparationOperator;
  // The pairs are written out because the two enumerations number their members differently:
  // iendsWith is 13 on the wire and IENDSWITH is 12 in the domain, so casting the number would
  // pick the wrong member. The wire member none is missing here because mapping it fails, as the
  // next test shows.
  const std::pair<W, D> cases[] = {
      {W::lt, D::LT},
      {W::le, D::LE},
      {W::eq, D::EQ},
      {W::ne, D::NE},
      {W::ge, D::GE},
      {W::gt, D::GT},
      {W::not_, D::NOT},
      {W::contains, D::CONTAINS},
      {W::icontains, D::ICONTAINS},
      {W::startsWith, D::STARTSWITH},
      {W::istartsWith, D::ISTARTWITH},
      {W::endsWith, D::ENDSWITH},
      {W::iendsWith, D::IENDSWITH},
  };
  for (const auto& [wire, domain] : cases) {
    EXPECT_EQ(MapperOperator(wire), domain) << Platform::Text::EnumText(wire);
  }
  // A raw number that a request may send keeps its number, not its position.
  EXPECT_EQ(static_cast<int>(MapperOperator(static_cast<W>(42))), 42);
}

// The operator is mapped as part of the query, so a filter with none makes the whole MapperQuery
// call fail, and the message quotes the wire name.
TEST(MapperOperator, NoneHasNoDomainCounterpart) {
  ExpectArgumentError([] { MapperQuery(FilterOn("slug", Wire::ComparationOperator::none)); },
                      "Requested value 'none' was not found.");
}

TEST(MapperPagination, CopiesLimitAndCursorAndMapsTheDirection) {
  const Uuid cursor = Uuid::NewVersion7();
  // Zero and negative limits pass through unchanged: the mapper neither clamps nor rejects them,
  // so a range check has to happen elsewhere.
  for (const int limit : {0, -5, 10, 1000}) {
    Wire::PaginationRequest<Uuid> pagination;
    pagination.Limit = limit;
    pagination.Direction = Wire::PaginationDirection::prev;
    pagination.Cursor = cursor;
    const auto mapped = MapperPagination(std::optional(pagination));
    ASSERT_TRUE(mapped.has_value());
    EXPECT_EQ(mapped->Limit, limit);
    EXPECT_EQ(mapped->Direction, Domain::PaginationDirection::PREV);
    EXPECT_EQ(mapped->Cursor, cursor);
  }
  // A default wire request brings its own limit of 10; the domain type's default of 50 plays no
  // part in mapping.
  const auto defaults = MapperPagination(std::optional(Wire::PaginationRequest<Uuid>{}));
  EXPECT_EQ(defaults->Limit, 10);
  EXPECT_EQ(defaults->Direction, Domain::PaginationDirection::NEXT);
  EXPECT_FALSE(defaults->Cursor.has_value());
  EXPECT_FALSE(MapperPagination(std::optional<Wire::PaginationRequest<Uuid>>()).has_value());
}

// A direction left alone defaults to next, but one that was explicitly emptied is an error and
// does not fall back to next.
TEST(MapperPagination, DirectionSentAsNullFails) {
  Wire::PaginationRequest<Uuid> pagination;
  pagination.Direction.reset();
  ExpectArgumentError([&] { MapperPagination(std::optional(pagination)); },
                      "Must specify valid information for parsing in the string.");
}

TEST(MapperMeta, MapsSortListsAndKeepsAbsentApartFromEmpty) {
  EXPECT_FALSE(MapperMeta(std::optional<Wire::MetaRequest<Uuid>>()).has_value());

  // A meta object with nothing in it stays present, and its two parts stay absent.
  const auto bare = MapperMeta(std::optional(Wire::MetaRequest<Uuid>{}));
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->Pagination.has_value());
  EXPECT_FALSE(bare->OrderBies.has_value());

  // An empty sort list remains a present, empty list. ToMetaResponse differs here: it drops an
  // empty list from the answer.
  EXPECT_THAT(MapperSort(std::vector<Wire::OrderBy>{}), testing::Optional(testing::IsEmpty()));

  // The second entry gives its direction as empty braces, which comes out as ASC.
  const auto sorts =
      MapperSort(std::vector<Wire::OrderBy>{{"name", Wire::OrderByDirection::desc}, {"slug", {}}});
  ASSERT_EQ(sorts->size(), 2u);
  EXPECT_EQ(sorts->at(0).Field, "name");
  EXPECT_EQ(sorts->at(0).Direction, Domain::OrderByDirection::DESC);
  EXPECT_EQ(sorts->at(1).Field, "slug");
  EXPECT_EQ(sorts->at(1).Direction, Domain::OrderByDirection::ASC);
}

// Supplies the column table and builds requests through the real mapper, so the binding tests
// start from what mapping produces.
class SetFiltersTypeTest : public testing::Test {
 protected:
  // Order matters: "name" and "NAME" are equal when case is ignored, so the second can be reached
  // only if the lookup does not stop at the first match. "ärger" needs case folding beyond ASCII.
  const std::vector<Domain::FieldType> fieldTypes_ = {
      {"name", "name_column", Domain::PropertyType::String, false},
      {"NAME", "shadowed_column", Domain::PropertyType::String, false},
      {"tags", "key_tags_tags", Domain::PropertyType::String, true},
      {"ärger", "aerger", Domain::PropertyType::Integer, false},
  };

  static Domain::Get<Uuid> Request(Wire::Query query, std::optional<std::vector<Wire::OrderBy>> sorts = {}) {
    Wire::GetRequestBase<Uuid> request{std::move(query), std::nullopt};
    // Meta is created only when sorts are given, so leaving them out yields a request with no Meta
    // at all.
    if (sorts) {
      request.Meta = Wire::MetaRequest<Uuid>{};
      request.Meta->OrderBies = std::move(sorts);
    }
    return ToGetMapper(request);
  }
};

// "Name" matches both "name" and "NAME" in the table and must take name_column, the earlier one.
// One call covers the root filter, both nested lists and the sorts.
TEST_F(SetFiltersTypeTest, BindsByFirstNameMatchIgnoringCaseAcrossTheWholeTree) {
  Wire::Query root = FilterOn("Name");
  root.And = std::vector<Wire::Query>{FilterOn("TAGS")};
  root.Or = std::vector<Wire::Query>{FilterOn("ÄRGER")};
  auto get = Request(root, std::vector<Wire::OrderBy>{{"nAmE", Wire::OrderByDirection::asc}});
  SetFiltersType(get, fieldTypes_);
  EXPECT_EQ(get.Query.Filter->FieldType->ColumnName, "name_column");
  EXPECT_EQ(get.Query.And[0].Filter->FieldType->ColumnName, "key_tags_tags");
  EXPECT_TRUE(get.Query.And[0].Filter->FieldType->IsArray);
  EXPECT_EQ(get.Query.Or[0].Filter->FieldType->ColumnName, "aerger");
  EXPECT_EQ(get.Meta->OrderBies->at(0).FieldType->ColumnName, "name_column");
}

// The asserted order is root filter, And from left to right, then Or and the sorts. "name" is
// bound, "missing" throws, and "tags", "alsoMissing" and the sort are not reached. Nothing is
// undone, so a request is left partly bound after a failure.
TEST_F(SetFiltersTypeTest, FirstUnmatchedFieldStopsBindingAndEarlierBindingsStay) {
  Wire::Query root = FilterOn("name");
  root.And = std::vector<Wire::Query>{FilterOn("missing"), FilterOn("tags")};
  root.Or = std::vector<Wire::Query>{FilterOn("alsoMissing")};
  auto get = Request(root, std::vector<Wire::OrderBy>{{"name", {}}});
  ExpectArgumentError([&] { SetFiltersType(get, fieldTypes_); },
                      "Field 'missing' not found in provided filters type");
  EXPECT_TRUE(get.Query.Filter->FieldType.has_value());
  EXPECT_FALSE(get.Query.And[1].Filter->FieldType.has_value());
  EXPECT_FALSE(get.Meta->OrderBies->at(0).FieldType.has_value());
}

TEST_F(SetFiltersTypeTest, UnmatchedSortFieldAndFieldlessFilterFailAlike) {
  auto sorted = Request(FilterOn("name"), std::vector<Wire::OrderBy>{{"name", {}}, {"createdAt", {}}});
  ExpectArgumentError([&] { SetFiltersType(sorted, fieldTypes_); },
                      "Field 'createdAt' not found in provided filters type");
  // The first sort was bound before "createdAt" failed, so sorts stop at the first miss just as
  // filters do.
  EXPECT_TRUE(sorted.Meta->OrderBies->at(0).FieldType.has_value());

  Wire::Query fieldless;
  // A default filter has an empty field name, which is looked up like any other and shows up as ''
  // in the message.
  fieldless.Filter = Wire::Filter{};
  auto get = Request(fieldless);
  ExpectArgumentError([&] { SetFiltersType(get, fieldTypes_); },
                      "Field '' not found in provided filters type");
}

TEST_F(SetFiltersTypeTest, RequestWithoutMetaOrSortsBindsOnlyFilters) {
  auto get = Request(FilterOn("tags"));
  SetFiltersType(get, fieldTypes_);
  // Calling the sort binding directly on a request without Meta must do nothing rather than fail.
  SetSortType(get, fieldTypes_);
  EXPECT_EQ(get.Query.Filter->FieldType->Name, "tags");
  EXPECT_FALSE(get.Meta.has_value());
}

TEST(Get, ConstructorsMakeEmptyQueryOrOneFilterAndNoMeta) {
  const Domain::Get<Uuid> empty;
  EXPECT_FALSE(empty.Query.Filter.has_value());
  EXPECT_FALSE(empty.Meta.has_value());
  Domain::Filter filter;
  filter.Field = "id";
  filter.Value = Uuid::NewVersion7();
  const Domain::Get<Uuid> single(filter);
  EXPECT_EQ(single.Query.Filter->Field, "id");
  EXPECT_TRUE(single.Query.And.empty());
  EXPECT_FALSE(single.Meta.has_value());
  // The domain default differs from the wire default of 10, so pagination built in code and
  // pagination taken from a bare request have different page sizes.
  EXPECT_EQ(Domain::Pagination<Uuid>{}.Limit, 50);
}

TEST(Enumerations, CarryTheirNumbersAndNames) {
  EXPECT_EQ(static_cast<int>(Wire::ComparationOperator::iendsWith), 13);
  EXPECT_EQ(static_cast<int>(Domain::ComparationOperator::IENDSWITH), 12);
  // The C++ member needs its trailing underscore because not is a keyword; the text form must not
  // show it.
  EXPECT_EQ(Platform::Text::EnumText(Wire::ComparationOperator::not_), "not");
  EXPECT_EQ(Platform::Text::EnumText(Domain::ComparationOperator::GT), "GT");
  EXPECT_EQ(Platform::Text::EnumText(Domain::PropertyType::BooleanArray), "BooleanArray");
  EXPECT_EQ(static_cast<int>(Domain::PropertyType::BooleanArray), 16);
  // A number without a member is written as its digits.
  EXPECT_EQ(Platform::Text::EnumText(static_cast<Wire::PaginationDirection>(7)), "7");
  // Lookup by name ignores case, so "EQ" finds eq, but a word that is no member's name gives
  // nullopt.
  EXPECT_EQ(Platform::Text::FindEnumMember<Wire::ComparationOperator>("EQ"), Wire::ComparationOperator::eq);
  EXPECT_EQ(Platform::Text::FindEnumMember<Wire::ComparationOperator>("equals"), std::nullopt);
}

}  // namespace

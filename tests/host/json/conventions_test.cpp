#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "host/json/http_json_options.hpp"
#include "platform/errors/exceptions.hpp"
#include "platform/json/contract_reader.hpp"
#include "platform/json/contract_writer.hpp"
#include "platform/json/json.hpp"

// The reading and writing rules that every API body follows, shown on the shared query and paging
// records (the API records' own shapes are in wire_shapes_test.cpp).
namespace {

using Brastoke::Shared::Models::ComparationOperator;
using Brastoke::Shared::Models::Filter;
using Brastoke::Shared::Models::MetaRequest;
using Brastoke::Shared::Models::OrderBy;
using Brastoke::Shared::Models::OrderByDirection;
using Brastoke::Shared::Models::PaginationDirection;
using Brastoke::Shared::Models::PaginationRequest;
using Brastoke::Shared::Models::Query;
using Platform::Uuid;
using Platform::Json::ParseError;
using VeltraneApi::HttpJsonOptions;

template <typename T>
T BindOk(const std::string& text) {
  const auto bound = Platform::Json::Bind<HttpJsonOptions, T>(text);
  if (!bound) throw std::logic_error("bound as null: " + text);
  return *bound;
}

template <typename T>
std::string WriteText(const T& value) {
  std::string out;
  Platform::Json::Serialize<HttpJsonOptions>(value, out);
  return out;
}

std::string NestedQuery(int depth) {
  std::string text;
  for (int i = 1; i < depth; i += 2) text += R"({"and":[)";
  if (depth % 2 == 1) text += "{}";
  for (int i = 1; i < depth; i += 2) text += "]}";
  return text;
}

TEST(JsonNames, MatchWithoutRegardToCase) {
  const Filter filter = BindOk<Filter>(R"({"FIELD":"name","Operator":"lt","vAlUe":1})");
  EXPECT_EQ(filter.Field, "name");
  EXPECT_EQ(filter.Operator, ComparationOperator::lt);
  EXPECT_EQ(std::get<Platform::Json::Value>(filter.Value), Platform::Json::Value(1));
}

TEST(JsonNames, UnknownMembersAreSkippedWithTheirWholeValue) {
  const Filter filter =
      BindOk<Filter>(R"({"x":{"field":"no","and":[1,{"operator":"ne"},[[]]]},"field":"yes","y":null,"z":"s"})");
  EXPECT_EQ(filter.Field, "yes");
  EXPECT_EQ(filter.Operator, ComparationOperator::eq);
  // Only the wire names count: the record members' own names are unknown members.
  const auto meta = BindOk<MetaRequest<Uuid>>(R"({"orderBies":[{"field":"a"}],"orderBy":[{"field":"b"}]})");
  ASSERT_TRUE(meta.OrderBies);
  ASSERT_EQ(meta.OrderBies->size(), 1u);
  EXPECT_EQ((*meta.OrderBies)[0].Field, "b");
  EXPECT_FALSE(BindOk<MetaRequest<Uuid>>(R"({"orderBies":[{"field":"a"}]})").OrderBies);
}

TEST(JsonNames, ALaterDuplicateReplacesTheEarlierValueWhole) {
  EXPECT_EQ(BindOk<Filter>(R"({"field":"a","Field":"b"})").Field, "b");
  const Query query = BindOk<Query>(
      R"({"filter":{"field":"a","operator":"lt"},"and":[{},{}],"FILTER":{"field":"b"},"and":[{}]})");
  ASSERT_TRUE(query.Filter);
  EXPECT_EQ(query.Filter->Field, "b");
  EXPECT_EQ(query.Filter->Operator, ComparationOperator::eq);
  ASSERT_TRUE(query.And);
  EXPECT_EQ(query.And->size(), 1u);
  EXPECT_FALSE(BindOk<Query>(R"({"and":[{}],"and":null})").And);
}

TEST(JsonDefaults, AbsentMembersKeepTheRecordDefaults) {
  const Filter filter = BindOk<Filter>("{}");
  EXPECT_FALSE(filter.Field);
  EXPECT_EQ(filter.Operator, ComparationOperator::eq);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(filter.Value));
  const auto pagination = BindOk<PaginationRequest<Uuid>>("{}");
  EXPECT_EQ(pagination.Limit, 10);
  EXPECT_EQ(pagination.Direction, PaginationDirection::next);
  EXPECT_FALSE(pagination.Cursor);
  EXPECT_EQ(BindOk<OrderBy>("{}").Direction, OrderByDirection::asc);
}

TEST(JsonNulls, NullableMembersTakeNull) {
  const Query query = BindOk<Query>(R"({"and":null,"or":null,"filter":null})");
  EXPECT_FALSE(query.And || query.Or || query.Filter);
  EXPECT_FALSE(BindOk<Filter>(R"({"field":null})").Field);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(BindOk<Filter>(R"({"value":null})").Value));
  // An explicit null direction is no direction; an absent one is "next".
  EXPECT_EQ(BindOk<PaginationRequest<Uuid>>(R"({"direction":null})").Direction, std::nullopt);
}

TEST(JsonBody, NullIsNoRecordAndOtherTokensAreErrors) {
  EXPECT_EQ((Platform::Json::Bind<HttpJsonOptions, Query>("null")), std::nullopt);
  EXPECT_TRUE((Platform::Json::Bind<HttpJsonOptions, Query>("\xEF\xBB\xBF {}")));
}

struct Rejected {
  std::string text;
  friend void PrintTo(const Rejected& value, std::ostream* out) { *out << value.text; }
};

class FilterBodyRejected : public testing::TestWithParam<Rejected> {};

TEST_P(FilterBodyRejected, WithAJsonError) {
  EXPECT_THROW((Platform::Json::Bind<HttpJsonOptions, Query>(GetParam().text)), ParseError);
}

INSTANTIATE_TEST_SUITE_P(
    BadBodies, FilterBodyRejected,
    testing::Values(
        // Not JSON, or not an object.
        Rejected{""}, Rejected{"  "}, Rejected{"{"}, Rejected{R"({"filter":{"field":"a"})"},
        Rejected{R"({"and":[{},]})"}, Rejected{"{/* c */}"}, Rejected{"{} {}"}, Rejected{"[]"}, Rejected{"1"},
        Rejected{R"("{}")"}, Rejected{"\xEF\xBB\xBF\xEF\xBB\xBF{}"}, Rejected{" \xEF\xBB\xBF{}"},
        // Members of the wrong kind.
        Rejected{R"({"and":{}})"}, Rejected{R"({"and":[null]})"}, Rejected{R"({"and":[1]})"},
        Rejected{R"({"filter":[]})"}, Rejected{R"({"filter":{"field":1}})"},
        Rejected{R"({"filter":{"field":true}})"}, Rejected{R"({"filter":{"field":{}}})"},
        // Enumerations.
        Rejected{R"({"filter":{"operator":null}})"}, Rejected{R"({"filter":{"operator":"equals"}})"},
        Rejected{R"({"filter":{"operator":""}})"}, Rejected{R"({"filter":{"operator":"lt,"}})"},
        Rejected{R"({"filter":{"operator":"lt,3"}})"}, Rejected{R"({"filter":{"operator":3.0}})"},
        Rejected{R"({"filter":{"operator":1e0}})"}, Rejected{R"({"filter":{"operator":true}})"},
        Rejected{R"({"filter":{"operator":"2147483648"}})"}, Rejected{R"({"filter":{"operator":[]}})"},
        // Nesting beyond 64 levels.
        Rejected{NestedQuery(65)}, Rejected{R"({"filter":{"value":)" + std::string(63, '[') + std::string(63, ']') + "}}"}));

struct LimitCase {
  std::string limit;
  std::optional<std::int32_t> expected;  // none: a JSON error
  friend void PrintTo(const LimitCase& value, std::ostream* out) { *out << value.limit; }
};

class IntegerMember : public testing::TestWithParam<LimitCase> {};

TEST_P(IntegerMember, ReadsNumbersAndExactNumericStrings) {
  const std::string text = R"({"limit":)" + GetParam().limit + "}";
  if (GetParam().expected) {
    EXPECT_EQ(BindOk<PaginationRequest<Uuid>>(text).Limit, *GetParam().expected);
  } else {
    EXPECT_THROW((Platform::Json::Bind<HttpJsonOptions, PaginationRequest<Uuid>>(text)), ParseError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, IntegerMember,
    testing::Values(LimitCase{"25", 25}, LimitCase{R"("25")", 25}, LimitCase{"-0", 0}, LimitCase{"0", 0},
                    LimitCase{"-2147483648", -2147483647 - 1}, LimitCase{R"("2147483647")", 2147483647},
                    LimitCase{"2147483648", std::nullopt}, LimitCase{R"("-2147483649")", std::nullopt},
                    LimitCase{"25.0", std::nullopt}, LimitCase{"2.5e1", std::nullopt},
                    LimitCase{"1e400", std::nullopt}, LimitCase{"99999999999999999999", std::nullopt},
                    LimitCase{R"(" 25")", std::nullopt}, LimitCase{R"("25 ")", std::nullopt},
                    LimitCase{R"("+25")", std::nullopt}, LimitCase{R"("025")", std::nullopt},
                    LimitCase{R"("25.0")", std::nullopt}, LimitCase{R"("")", std::nullopt},
                    LimitCase{"true", std::nullopt}, LimitCase{"null", std::nullopt},
                    LimitCase{"[25]", std::nullopt}));

struct OperatorCase {
  std::string text;
  std::int32_t expected;
  friend void PrintTo(const OperatorCase& value, std::ostream* out) { *out << value.text; }
};

class EnumerationMember : public testing::TestWithParam<OperatorCase> {};

TEST_P(EnumerationMember, ReadsNamesNumbersAndUnions) {
  const Filter filter = BindOk<Filter>(R"({"operator":)" + GetParam().text + "}");
  EXPECT_EQ(static_cast<std::int32_t>(filter.Operator), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, EnumerationMember,
    testing::Values(OperatorCase{R"("eq")", 3}, OperatorCase{R"("EQ")", 3}, OperatorCase{R"(" eq ")", 3},
                    OperatorCase{"3", 3}, OperatorCase{R"("3")", 3}, OperatorCase{R"(" +3 ")", 3},
                    OperatorCase{R"("42")", 42}, OperatorCase{"42", 42}, OperatorCase{R"("-1")", -1},
                    OperatorCase{"-1", -1}, OperatorCase{R"("not")", 7}, OperatorCase{R"("ISTARTSWITH")", 11},
                    OperatorCase{R"("lt,le")", 3}, OperatorCase{R"(" LT , le ")", 3},
                    OperatorCase{R"("startsWith,not")", 15}));

TEST(EnumerationMember, ValuesNoMemberHasAreWrittenAsNumbers) {
  Filter filter;
  filter.Operator = static_cast<ComparationOperator>(42);
  EXPECT_EQ(WriteText(filter), R"({"field":null,"operator":42,"value":null})");
  filter.Operator = ComparationOperator::startsWith;
  EXPECT_EQ(WriteText(filter), R"({"field":null,"operator":"startsWith","value":null})");
  filter.Operator = ComparationOperator::not_;
  EXPECT_EQ(WriteText(filter), R"({"field":null,"operator":"not","value":null})");
}

TEST(NullableUuid, TakesTheConvertersFormsAndPassesItsFormatErrorOn) {
  const Uuid expected = Uuid::ParseExact("0f8fad5b-d9cb-469f-a165-70867728950e");
  for (const char* text : {R"("0F8FAD5B-D9CB-469F-A165-70867728950E")", R"("{0f8fad5b-d9cb-469f-a165-70867728950e}")",
                           R"("0f8fad5bd9cb469fa16570867728950e")"}) {
    EXPECT_EQ(BindOk<PaginationRequest<Uuid>>(std::string(R"({"cursor":)") + text + "}").Cursor, expected) << text;
  }
  EXPECT_EQ(BindOk<PaginationRequest<Uuid>>(R"({"cursor":""})").Cursor, std::nullopt);
  EXPECT_EQ(BindOk<PaginationRequest<Uuid>>(R"({"cursor":null})").Cursor, std::nullopt);
  // A text that is no UUID is the converter's own error, not a JSON error; a wrong token is a JSON error.
  try {
    Platform::Json::Bind<HttpJsonOptions, PaginationRequest<Uuid>>(R"({"cursor":"abc"})");
    FAIL() << "accepted abc";
  } catch (const ParseError&) {
    FAIL() << "a JSON error for a malformed UUID text";
  } catch (const Platform::FormatException&) {
  }
  for (const char* token : {"1", "true", "{}", "[]"}) {
    EXPECT_THROW((Platform::Json::Bind<HttpJsonOptions, PaginationRequest<Uuid>>(std::string(R"({"cursor":)") +
                                                                               token + "}")),
                 ParseError)
        << token;
  }
}

TEST(AnyValue, HoldsTheParsedValueAndWritesItBack) {
  const Filter filter = BindOk<Filter>(R"({"value":{"a":[1,2.50,"<&>"],"b":null}})");
  EXPECT_EQ(WriteText(filter), R"({"field":null,"operator":"eq","value":{"a":[1,2.50,"<&>"],"b":null}})");
  Filter built;
  built.Value = Uuid::ParseExact("0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(WriteText(built), R"({"field":null,"operator":"eq","value":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
  built.Value = std::string("a\"b");
  EXPECT_EQ(WriteText(built), R"({"field":null,"operator":"eq","value":"a\"b"})");
}

TEST(JsonDepth, SixtyFourLevelsAreReadAndWrittenAndNoMore) {
  const Query deep = BindOk<Query>(NestedQuery(64));
  EXPECT_NO_THROW(WriteText(deep));
  Query deeper;
  deeper.And.emplace().push_back(deep);
  EXPECT_THROW(WriteText(deeper), Platform::InvalidOperationException);
}

TEST(JsonErrors, NameTheMemberAndThePosition) {
  try {
    Platform::Json::Bind<HttpJsonOptions, Query>(R"({"and":[{},{"filter":{"operator":"bad"}}]})");
    FAIL();
  } catch (const ParseError& error) {
    EXPECT_EQ(error.Reason(), R"(expected an enumeration name or number, not "bad" for $.and[1].filter.operator)");
    EXPECT_EQ(error.Line(), 1u);
  }
}

TEST(JsonStrings, AreReadInPiecesAndWrittenWithMinimalEscaping) {
  // Long escaped strings reach the binder in pieces.
  std::string field;
  for (int i = 0; i < 3000; ++i) field += "<&>\\n\\u00e9";
  const Filter filter = BindOk<Filter>(R"({"field":")" + field + R"(","value":")" + field + R"("})");
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "<&>\n\xC3\xA9";
  EXPECT_EQ(filter.Field, expected);
  EXPECT_EQ(std::get<Platform::Json::Value>(filter.Value), Platform::Json::Value(expected));
  Filter written;
  written.Field = "\"\\\t\x01<>&'\xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(WriteText(written), R"({"field":"\"\\\t\u0001<>&'é\uD83D\uDE00","operator":"eq","value":null})");
}

}  // namespace

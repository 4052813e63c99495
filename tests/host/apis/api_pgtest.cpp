/*
 * Builds up one set of linked records over HTTP, where each step feeds ids from earlier answers
 * into later requests. Schemas come first, then definitions that point at them by id, then
 * instances posted under a definition's slug, so the order of the steps can't be changed freely.
 * Expect checks the status and content type of an answer and parses it, and Text pulls out the
 * strings that are spliced into the next request body. Both helpers record failures without
 * stopping the test, so after a failed step the first message in the output is the telling one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "api_fixture.hpp"
#include "platform/json/writer.hpp"

namespace {

using Platform::Json::Value;
using Tests::Answer;

// Both helpers return a value, which rules out the ASSERT macros inside them: those need a
// function returning void. The test body uses ASSERT itself where a wrong element count would make
// the following index meaningless.
class Api : public Tests::ApiTest {
 protected:
  /// The body of an answer of `status`, parsed; the test fails when the status differs.
  static Value Expect(int status, const Answer& answer) {
    // The body is attached to the failure message, so an unexpected 400 shows its error details
    // straight away.
    EXPECT_EQ(answer.Status, status) << answer.Body;
    // Setting API_TRACE to anything prints the status and body of each answer that passes through
    // here. The export call at the end of the test bypasses Expect and is not printed.
    if (std::getenv("API_TRACE")) std::fprintf(stderr, "%d %s\n", answer.Status, answer.Body.c_str());
    // The exact header is demanded of error answers too, since the 400 cases also go through here.
    EXPECT_TRUE(answer.HasHeader("Content-Type: application/json; charset=utf-8")) << answer.Headers;
    // An empty body gives a default Value instead of going to the parser, so a wrong empty answer
    // shows up as failed checks on its fields.
    return answer.Body.empty() ? Value() : answer.Json();
  }
  // Accepts JSON strings only: a number or null is reported with its JSON text, and a missing
  // member as "(absent)", so a mistyped path can be told from a wrong type. The empty string
  // returned afterwards lets the test run on.
  static std::string Text(const Value& value) {
    if (value.IsString()) return value.AsString();
    ADD_FAILURE() << "not a text: " << (value.IsUndefined() ? "(absent)" : Platform::Json::Write(value));
    return "";
  }
};

// One pass over every route: two schemas joined by "$ref", definitions with keys, filters and a reference,
// instances created, updated in place and as new versions, read by id and version and by a key filter page
// by page, a payload that breaks its schema, and the export that no handler serves.
TEST_F(Api, EveryRouteFromSchemasToPagedInstanceReads) {
  // Shared by the three schemas, so that the "$ref" in the person schema is spelled exactly like
  // the "$id" of the address schema.
  const auto prefix = "urn:api:" + UniqueName("e2e");
  const auto address =
      Expect(201, Post("/api/v1/schema/create", R"({"schemas":[{"definition":{"$id":")" + prefix +
                                                    R"(:address","type":"object","properties":)"
                                                    R"({"street":{"type":"string"}},)"
                                                    R"("required":["street"]},"isActive":true}]})"));
  const auto addressId = Text(address["schemas"][0]["id"]);
  EXPECT_TRUE(address["schemas"][0]["updatedAt"].IsNull());
  // Created after the address schema that it refers to. "country" is declared as a bare object,
  // which fits the id and version pair sent in payloads as well as the expanded instance seen in
  // reads.
  const auto person =
      Expect(201, Post("/api/v1/schema/create",
                       R"({"schemas":[{"definition":{"$id":")" + prefix +
                           R"(:person","type":"object","properties":{)"
                           R"("name":{"type":"string"},"address":{"$ref":")" +
                           prefix +
                           R"(:address"},)"
                           R"("country":{"type":"object"}},"required":["name"]},"isActive":true}]})"));
  const auto personId = Text(person["schemas"][0]["id"]);
  const auto country =
      Expect(201, Post("/api/v1/schema/create",
                       R"({"schemas":[{"definition":{"$id":")" + prefix +
                           R"(:country","type":"object","properties":{"code":{"type":"string"}}},)"
                           R"("isActive":true}]})"));
  const auto countryId = Text(country["schemas"][0]["id"]);

  // An update sends the whole definition again under the same "$id", here with "city" added. The
  // "updatedAt" that was null after creation must now be set.
  const auto updated =
      Expect(200, Post("/api/v1/schema/update",
                       R"({"schemas":[{"id":")" + addressId + R"(","definition":{"$id":")" + prefix +
                           R"(:address","type":"object","properties":{"street":{"type":"string"},)"
                           R"("city":{"type":"string"}},"required":["street"]},"isActive":true}]})"));
  EXPECT_FALSE(updated["schemas"][0]["updatedAt"].IsNull());
  // The last path segment is a filler: the schema is picked by the schemaId parameter, and the
  // answer echoes it back as a query filter.
  const auto byId = Expect(200, Get("/api/v1/schema/ignored?schemaId=" + personId));
  ASSERT_EQ(byId["schemas"].AsArray().size(), 1u);
  EXPECT_EQ(Text(byId["schemas"][0]["id"]), personId);
  EXPECT_EQ(Text(byId["query"]["filter"]["value"]), personId);
  // Reads the address schema rather than the person one, because finding "city" in it proves that
  // the update was stored and not just echoed.
  const auto byQuery = Expect(
      200,
      Post("/api/v1/schema/get", R"({"query":{"filter":{"field":"id","value":")" + addressId + R"("}}})"));
  ASSERT_EQ(byQuery["schemas"].AsArray().size(), 1u);
  EXPECT_EQ(byQuery["schemas"][0]["definition"]["properties"]["city"]["type"].AsString(), "string");

  // Used as both name and slug of a definition. The slug then becomes the route segment of its
  // instances, as in "/api/v1/" + countries + "/create".
  const auto countries = UniqueName("countries");
  const auto people = UniqueName("people");
  const auto countryDefinition = Expect(
      201, Post("/api/v1/entity-definition/create",
                R"({"entityDefinitions":[{"name":")" + countries + R"(","slug":")" + countries +
                    R"(","schemaId":")" + countryId +
                    R"(","isActive":true,"keys":[{"name":"code","propertyPaths":["$.code"],"unique":true}],)"
                    R"("filters":[{"name":"code","propertyPath":"$.code"}]}]})"));
  const auto countryDefinitionId = Text(countryDefinition["entityDefinitions"][0]["id"]);
  // Needs the id of the countries definition, so that one is created first. The reference ties
  // "$.country" of a person to an instance of countries.
  const auto peopleDefinition = Expect(
      201, Post("/api/v1/entity-definition/create",
                R"({"entityDefinitions":[{"name":")" + people + R"(","slug":")" + people +
                    R"(","schemaId":")" + personId +
                    R"(","isActive":true,"keys":[{"name":"name","propertyPaths":["$.name"],"unique":false}],)"
                    R"("filters":[{"name":"name","propertyPath":"$.name"}],)"
                    R"("entityReferences":[{"entityDefinitionId":")" +
                    countryDefinitionId + R"(","propertyPath":"$.country"}]}]})"));
  const auto peopleDefinitionId = Text(peopleDefinition["entityDefinitions"][0]["id"]);
  // The update repeats the definition in full, reference included. The expanded country read
  // further down depends on the reference still being there after this call.
  Expect(200, Post("/api/v1/entity-definition/update",
                   R"({"entityDefinitions":[{"id":")" + peopleDefinitionId + R"(","name":")" + people +
                       R"(","slug":")" + people + R"(","schemaId":")" + personId +
                       R"(","isActive":true,)"
                       R"("keys":[{"name":"name","propertyPaths":["$.name"],"unique":false}],)"
                       R"("filters":[{"name":"name","propertyPath":"$.name"}],)"
                       R"("entityReferences":[{"entityDefinitionId":")" +
                       countryDefinitionId + R"(","propertyPath":"$.country"}]}]})"));
  const auto definitions =
      Expect(200, Post("/api/v1/entity-definition/get",
                       R"({"query":{"filter":{"field":"id","value":")" + peopleDefinitionId + R"("}}})"));
  ASSERT_EQ(definitions["entityDefinitions"].AsArray().size(), 1u);
  // The reference was sent twice, yet the answer gives null. That it was stored shows only later,
  // when a read of Ann expands her country.
  EXPECT_TRUE(definitions["entityDefinitions"][0]["entityReferences"].IsNull()) << "stored, never shown";

  const auto france =
      Expect(201, Post("/api/v1/" + countries + "/create", R"({"entities":[{"payload":{"code":"FR"}}]})"));
  // A ready JSON object with the id and version of the French instance, spliced unquoted into the
  // payloads as the value of "country".
  const auto franceRef = R"({"id":")" + Text(france["entities"][0]["id"]) + R"(","version":")" +
                         Text(france["entities"][0]["version"]) + R"("})";
  // The route decides which definition applies, and the "slug" in the body has no say. The answer
  // is expected in request order, so element 0 is Ann.
  const auto created =
      Expect(201, Post("/api/v1/" + people + "/create",
                       R"({"slug":"ignored","entities":[)"
                       R"({"payload":{"name":"Ann","address":{"street":"1 Rue"},"country":)" +
                           franceRef +
                           R"(}},)"
                           R"({"payload":{"name":"Bob","address":{"street":"2 Rue"},"country":)" +
                           franceRef +
                           R"(}},)"
                           R"({"payload":{"name":"Cid","address":{"street":"3 Rue"},"country":)" +
                           franceRef + R"(}}]})"));
  ASSERT_EQ(created["entities"].AsArray().size(), 3u);
  const auto annId = Text(created["entities"][0]["id"]);
  const auto annFirst = Text(created["entities"][0]["version"]);
  EXPECT_FALSE(created["entities"][0]["CreatedAt"].IsNull());

  // Naming an existing version overwrites it: the answer carries the same version and the street
  // "1 Rue" is replaced.
  const auto inPlace =
      Expect(201, Post("/api/v1/" + people + "/update",
                       R"({"entities":[{"id":")" + annId + R"(","version":")" + annFirst +
                           R"(","payload":{"name":"Ann","address":{"street":"1 bis Rue"},"country":)" +
                           franceRef + R"(}}]})"));
  EXPECT_EQ(Text(inPlace["entities"][0]["version"]), annFirst);
  // The same request without a version adds one, leaving Ann with two stored versions under one
  // id.
  const auto newVersion =
      Expect(201, Post("/api/v1/" + people + "/update",
                       R"({"entities":[{"id":")" + annId +
                           R"(","payload":{"name":"Ann","address":{"street":"4 Rue"},"country":)" +
                           franceRef + R"(}}]})"));
  const auto annSecond = Text(newVersion["entities"][0]["version"]);
  EXPECT_NE(annSecond, annFirst);

  // Reading by GET is expected to answer 201, whereas the reads by POST below answer 200.
  const auto versions = Expect(201, Get("/api/v1/" + people + "/get?masterDataId=" + annId));
  ASSERT_EQ(versions["entities"].AsArray().size(), 2u) << "every stored version";
  EXPECT_EQ(Text(versions["entities"][0]["payload"]["country"]["payload"]["code"]), "FR")
      << "the reference expanded";
  // Reading the first version back must give "1 bis Rue": this shows both that the in-place update
  // took hold and that the later version left it alone.
  for (const auto& [version, street] : {std::pair{annFirst, "1 bis Rue"}, std::pair{annSecond, "4 Rue"}}) {
    const auto one =
        Expect(201, Get("/api/v1/" + people + "/get?masterDataId=" + annId + "&versionId=" + version));
    ASSERT_EQ(one["entities"].AsArray().size(), 1u);
    EXPECT_EQ(Text(one["entities"][0]["payload"]["address"]["street"]), street);
  }

  // The filter names "name" as declared in the definition's filters, not the property path
  // "$.name".
  const auto bob =
      Expect(200, Post("/api/v1/" + people + "/get",
                       R"({"query":{"filter":{"field":"name","operator":"eq","value":"Bob"}}})"));
  ASSERT_EQ(bob["entities"].AsArray().size(), 1u);
  EXPECT_EQ(Text(bob["entities"][0]["payload"]["name"]), "Bob");
  std::vector<std::string> names;
  std::string cursor;
  // Four rows at two a page fill two pages: Ann and Ann, then Bob and Cid. The bound of four
  // leaves room for an empty last page and ends the loop even if cursors keep coming.
  for (int page = 0; page < 4; ++page) {
    // The first request leaves the cursor member out entirely instead of sending an empty one.
    const auto cursorText = cursor.empty() ? std::string() : R"(,"cursor":")" + cursor + R"(")";
    const auto read =
        Expect(200, Post("/api/v1/" + people + "/get",
                         R"({"meta":{"orderBy":[{"field":"id","direction":"asc"}],"pagination":{"limit":2)" +
                             cursorText + R"(}}})"));
    if (read["entities"].AsArray().empty()) break;
    for (const auto& entity : read["entities"].AsArray()) names.push_back(Text(entity["payload"]["name"]));
    // Refers into this page's answer, which dies with the iteration, so the text is copied into
    // cursor before the next round.
    const auto& next = read["meta"]["pagination"]["cursor"]["next"];
    if (next.IsNull()) break;
    cursor = Text(next);
  }
  // Sorting by id puts Ann's two versions side by side. The rest of the order relies on ids given
  // within one create request rising in payload order.
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ann", "Bob", "Cid"}))
      << "two versions of Ann, then by id";

  // Breaks both schemas at once: "name" is a number, and the address lacks the "street" required
  // through the "$ref". The country is valid, so it can't be the cause.
  const auto violation = Expect(
      400, Post("/api/v1/" + people + "/create",
                R"({"entities":[{"payload":{"name":5,"address":{},"country":)" + franceRef + R"(}}]})"));
  EXPECT_FALSE(violation["success"].AsBoolean());
  EXPECT_EQ(violation["error"]["code"].AsNumber().Text(), "1000");
  EXPECT_EQ(Text(violation["error"]["message"]), "Invalid request");
  EXPECT_FALSE(violation["error"]["details"].AsArray().empty());

  // "shoeSize" is not among the definition's filters. The status is 400 as for a schema violation,
  // but the code is 9999 instead of 1000.
  const auto unknownField = Expect(
      400, Post("/api/v1/" + people + "/get", R"({"query":{"filter":{"field":"shoeSize","value":"1"}}})"));
  EXPECT_EQ(unknownField["error"]["code"].AsNumber().Text(), "9999");

  // Calls Post directly because only the status is checked here, not the content type or a body.
  EXPECT_EQ(Post("/api/v1/" + people + "/export", "{}").Status, 500);
}

}  // namespace

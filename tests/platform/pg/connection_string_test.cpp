/*
 * Pins down how connection strings are parsed, rendered and mapped to libpq keywords, without
 * needing a database. The tests parse a text and then look at the getters, the rendered text or
 * the exception. Quoting rules and refused inputs are tables of cases fed to parameterized tests,
 * and PrintTo makes a failing case show its connection string. Rendering is checked both against
 * exact text and by parsing it back to equal settings.
 */
#include "platform/pg/connection_string.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

using Platform::Pg::ConnectionString;
using Platform::Pg::SslMode;
using testing::HasSubstr;

TEST(ConnectionString, ReadsEveryKeyUnderAnyOfItsNamesAndLetterCase) {
  // The keys mix synonyms, such as server for Host and User ID for Username, with different letter
  // cases. The space before PORT is not part of the key.
  auto settings = ConnectionString::Parse(
      "server=db.local; PORT=6543;database=app;User ID=svc;password=s3cret;ssl mode=require;Timeout=7;"
      "Command Timeout=12;MAXIMUM POOL SIZE=20;Minimum Pool Size=2;Connection Idle Lifetime=60");
  EXPECT_EQ(settings.Host(), "db.local");
  EXPECT_EQ(settings.Port(), 6543);
  EXPECT_EQ(settings.Database(), "app");
  EXPECT_EQ(settings.Username(), "svc");
  EXPECT_EQ(settings.Password(), "s3cret");
  EXPECT_EQ(settings.SslMode(), SslMode::Require);
  EXPECT_EQ(settings.Timeout().count(), 7);
  EXPECT_EQ(settings.CommandTimeout().count(), 12);
  EXPECT_EQ(settings.MaximumPoolSize(), 20);
  EXPECT_EQ(settings.MinimumPoolSize(), 2);
  EXPECT_EQ(settings.ConnectionIdleLifetime().count(), 60);
}

TEST(ConnectionString, KeepsDefaultsForKeysNotGiven) {
  auto settings = ConnectionString::Parse("Host=h");
  EXPECT_EQ(settings.Port(), 5432);
  EXPECT_EQ(settings.MaximumPoolSize(), 100);
  EXPECT_EQ(settings.MinimumPoolSize(), 0);
  EXPECT_EQ(settings.SslMode(), SslMode::Prefer);
  EXPECT_EQ(settings.Timeout().count(), 15);
  EXPECT_EQ(settings.CommandTimeout().count(), 30);
  // Rendering writes the keys that were given and leaves the defaults out.
  EXPECT_EQ(settings.Render(), "Host=h");
}

TEST(ConnectionString, UsernameSynonyms) {
  for (const char* key : {"Username", "User ID", "user", "USERID", "User Name"}) {
    EXPECT_EQ(ConnectionString::Parse(std::string(key) + "=bob").Username(), "bob") << key;
  }
}

struct ValueCase {
  const char* Text;
  const char* Password;
};

void PrintTo(const ValueCase& value, std::ostream* out) { *out << value.Text; }

class QuotedValues : public testing::TestWithParam<ValueCase> {};

TEST_P(QuotedValues, ReadAsWrittenAndRenderBackToTheSameSettings) {
  auto settings = ConnectionString::Parse(GetParam().Text);
  EXPECT_EQ(settings.Password(), GetParam().Password);
  // The settings are compared rather than the texts, because rendering may choose other quotes or
  // spacing than the input had.
  EXPECT_EQ(ConnectionString::Parse(settings.Render()), settings) << settings.Render();
}

// Inside quotes, a doubled quote of the same kind stands for one, and a quote of the other kind
// needs no doubling. Spaces around a plain value are trimmed but kept within quotes. Only the
// first equals sign separates key and value, so "a=b" is a whole password. Empty segments between
// semicolons are skipped.
INSTANTIATE_TEST_SUITE_P(ConnectionString, QuotedValues,
                         testing::Values(ValueCase{"Password=\"a;b\"", "a;b"}, ValueCase{"Password='a;b'", "a;b"},
                                         ValueCase{"Password=\"say \"\"hi\"\"\"", "say \"hi\""},
                                         ValueCase{"Password='it''s'", "it's"},
                                         ValueCase{"Password=\"both ' and \"\"\"", "both ' and \""},
                                         ValueCase{"Password=\" padded \"", " padded "},
                                         ValueCase{"Password= plain ", "plain"}, ValueCase{"Password=a=b", "a=b"},
                                         ValueCase{"Password=", ""}, ValueCase{";;Password=x;;", "x"}));

TEST(ConnectionString, RendersCanonicalNamesInTheGivenOrderAndMasksOnlyANonEmptyPassword) {
  // Values are normalised along with the names: " 0042" becomes 42 and verify-full becomes
  // VerifyFull. The order stays that of the input.
  auto settings = ConnectionString::Parse("password=pw;server=h;user id=u;sslmode=verify-full;PORT= 0042");
  EXPECT_EQ(settings.Render(), "Password=pw;Host=h;Username=u;SSL Mode=VerifyFull;Port=42");
  EXPECT_EQ(settings.Render(true), "Password=****;Host=h;Username=u;SSL Mode=VerifyFull;Port=42");
  // An empty password is not masked, so the output still shows that none was set.
  EXPECT_EQ(ConnectionString::Parse("Host=h;Password=").Render(true), "Host=h;Password=");
  EXPECT_EQ(ConnectionString::Parse("Host=h").Render(true), "Host=h");
}

TEST(ConnectionString, ALaterValueOfTheSameKeyWinsInTheFirstPosition) {
  // Server is another name for Host, so the third pair replaces the value of the first, which
  // keeps its place before Port.
  auto settings = ConnectionString::Parse("Host=a;Port=1;Server=b");
  EXPECT_EQ(settings.Host(), "b");
  EXPECT_EQ(settings.Render(), "Host=b;Port=1");
}

// Named is a fragment the message must contain: the quoted key at fault, or the position when no
// key can be named.
struct BadCase {
  const char* Text;
  const char* Named;
};

void PrintTo(const BadCase& value, std::ostream* out) { *out << value.Text; }

class RefusedConnectionStrings : public testing::TestWithParam<BadCase> {};

TEST_P(RefusedConnectionStrings, FailWithAMessageNamingTheFault) {
  // The exception is caught by hand because its message is checked too. One of another type would
  // leave the test body and fail the test.
  try {
    ConnectionString::Parse(GetParam().Text);
    FAIL() << "accepted " << GetParam().Text;
  } catch (const Platform::ArgumentException& error) {
    EXPECT_THAT(error.what(), HasSubstr(GetParam().Named));
  }
}

// Port is refused when it is empty, has trailing characters or lies outside its range, as 0 and
// 70000 do. A minimum of 5 is valid alone but not with a maximum of 2. Positions count from zero:
// in "Host=h;=x" the equals sign without a key is at index 7.
INSTANTIATE_TEST_SUITE_P(
    ConnectionString, RefusedConnectionStrings,
    testing::Values(BadCase{"Host=h;Colour=blue", "'Colour'"}, BadCase{"Port=abc", "'Port'"},
                    BadCase{"Port=70000", "'Port'"}, BadCase{"Port=0", "'Port'"}, BadCase{"Port=12x", "'Port'"},
                    BadCase{"Port=", "'Port'"}, BadCase{"SSL Mode=sometimes", "'SSL Mode'"},
                    BadCase{"Timeout=-1", "'Timeout'"}, BadCase{"Maximum Pool Size=0", "'Maximum Pool Size'"},
                    BadCase{"Minimum Pool Size=5;Maximum Pool Size=2", "'Minimum Pool Size'"},
                    BadCase{"Host", "index 0"}, BadCase{"Host=h;=x", "index 7"},
                    BadCase{"Password=\"open", "index"}, BadCase{"Password=\"a\"b", "index"}));

TEST(ConnectionString, MapsToLibpqKeywords) {
  auto keywords =
      ConnectionString::Parse("Host=h;Port=1;Database=d;Username=u;Password=p;SSL Mode=VerifyCA").LibpqKeywords();
  // A superset is enough, so further keywords may be present without failing the test.
  EXPECT_THAT(keywords, testing::IsSupersetOf(std::vector<std::pair<std::string, std::string>>{
                            {"host", "h"}, {"port", "1"}, {"dbname", "d"}, {"user", "u"}, {"password", "p"},
                            {"sslmode", "verify-ca"}}));
}

}  // namespace

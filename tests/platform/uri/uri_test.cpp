/*
 * Checks how URI texts are brought to one canonical form, how references are resolved against a
 * base and how a fragment is split off. Tables pair each input with its expected text, and the
 * tests walk them. Canonical texts are also fed back in, because stored values are compared as
 * plain text and must not change on a second pass.
 */
#include "platform/uri/uri.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

// The text as received and the form expected for it; both may be the same string.
struct Canonical {
  const char* text;
  const char* canonical;
};

// What schema documents carry as "$id", and the one text each is stored, filtered and compared by.
const Canonical kCanonicalForms[] = {
    {"http://json-schema.org/draft-07/schema#", "http://json-schema.org/draft-07/schema#"},
    {"http://example.com/order.json#/definitions/x", "http://example.com/order.json#/definitions/x"},
    {"https://bücher.example/schemas/büch", "https://bücher.example/schemas/büch"},
    {"urn:example:order line", "urn:example:order%20line"},
    {"https://example.com/100%", "https://example.com/100%25"},
    {"https://example.com/a%2fb%zz#%7e", "https://example.com/a%2Fb%25zz#%7E"},
    {"HTTPS://User@Example.COM:8443/Path?Q=1#Frag", "https://User@example.com:8443/Path?Q=1#Frag"},
    {"http://[FE80::1]/x", "http://[fe80::1]/x"},
    {"https://example.com/a/./b/../c", "https://example.com/a/c"},
    {"https://example.com/s#a#b", "https://example.com/s#a%23b"},
    {"https://example.com/{x}|<y>\"", "https://example.com/%7Bx%7D%7C%3Cy%3E%22"},
    {"urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed", "urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed"},
    {"urn:a:../b", "urn:a:../b"},
    {"tag:x", "tag:x"},
};

// Scheme and host are lowered while user, path, query and fragment keep their case. A valid escape
// only gets upper-case digits and a stray percent sign is itself escaped: "a%2fb%zz" becomes
// "a%2Fb%25zz".
TEST(Uri, ParsesAbsoluteUrisWithFragmentsIntoOneCanonicalText) {
  for (const auto& [text, canonical] : kCanonicalForms) {
    EXPECT_EQ(Platform::Uri::ParseAbsolute(text).ToString(), canonical) << text;
    // Without this second pass "%25" could turn into "%2525" each time a stored text is read
    // again.
    EXPECT_EQ(Platform::CanonicalUriText(canonical), canonical) << "not stable: " << canonical;
  }
  EXPECT_EQ(Platform::Uri::ParseAbsolute("HTTP://Example.com/a"),
            Platform::Uri::ParseAbsolute("http://example.com/a"));
}

TEST(Uri, RefusesTextsWithoutAScheme) {
  for (const char* text : {"", "#/definitions/x", "/absolute/path", "relative/path", "1http://x", "://x",
                           " http://x", "ht tp://x"}) {
    EXPECT_FALSE(Platform::Uri::TryParseAbsolute(text)) << text;
  }
  try {
    Platform::CanonicalUriText("relative/path");
    ADD_FAILURE() << "no exception";
  } catch (const Platform::FormatException& error) {
    EXPECT_STREQ(error.what(), "'relative/path' is not an absolute URI");
  }
}

// A reference and the absolute URI it must give against the base used by the test.
struct Resolution {
  const char* reference;
  const char* expected;
};

// RFC 3986 section 5.4, against the base "http://a/b/c/d;p?q".
const Resolution kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {";x", "http://a/b/c/;x"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/../y", "http://a/b/c/y"},
};

// Surplus ".." segments stop at the root: "../../../g" against "/b/c/d;p" gives "/g". An empty
// reference keeps the base's query, while "?y" replaces it and keeps the path.
TEST(ResolveUri, FollowsTheExamplesOfRfc3986) {
  for (const auto& [reference, expected] : kRfcExamples)
    EXPECT_EQ(Platform::ResolveUri("http://a/b/c/d;p?q", reference), expected) << reference;
}

TEST(ResolveUri, WorksOnUrnBases) {
  EXPECT_EQ(Platform::ResolveUri("urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed", "#/$defs/bar"),
            "urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed#/$defs/bar");
  // The reference has its own scheme, so nothing of the base remains.
  EXPECT_EQ(Platform::ResolveUri("urn:a", "http://x/y.json"), "http://x/y.json");
}

TEST(SplitFragment, DecodesThePercentEncodedFragment) {
  auto parts = Platform::SplitFragment("http://x/y.json#/$defs/percent%25field");
  EXPECT_EQ(parts.withoutFragment, "http://x/y.json");
  EXPECT_TRUE(parts.hasFragment);
  // "%25" stands for the percent sign itself; the result is decoded once, not again.
  EXPECT_EQ(parts.fragment, "/$defs/percent%field");
  EXPECT_FALSE(Platform::SplitFragment("http://x/y.json").hasFragment);
  // An escape with a missing digit is left as it stands.
  EXPECT_EQ(Platform::PercentDecode("%4"), "%4");
}

}  // namespace

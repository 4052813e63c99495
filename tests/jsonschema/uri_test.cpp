/*
 * Checks how references are resolved against a base URI, how a URI is split at its fragment, and
 * how percent escapes are decoded. Resolution runs through a table of pairs against one fixed
 * base, then through bases without a hierarchical path. The functions are called directly with
 * literal texts, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "jsonschema/uri.hpp"

namespace {

struct Resolution {
  const char* reference;
  const char* expected;
};

// RFC 3986 section 5.4, against the base "http://a/b/c/d;p?q".
const Resolution kRfcExamples[] = {
    {"g:h", "g:h"},          {"g", "http://a/b/c/g"},        {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"},    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},    {"..", "http://a/b/"},          {"../g", "http://a/b/g"},
    {"../..", "http://a/"},    {"../../g", "http://a/g"},      {"../../../g", "http://a/g"},
    {"/./g", "http://a/g"},    {"/../g", "http://a/g"},        {"g.", "http://a/b/c/g."},
    {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"},   {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"},
};

TEST(ResolveUri, FollowsTheExamplesOfRfc3986) {
  for (const auto& [reference, expected] : kRfcExamples)
    EXPECT_EQ(JsonSchema::ResolveUri("http://a/b/c/d;p?q", reference), expected) << reference;
}

TEST(ResolveUri, WorksOnUrnBases) {
  // A reference of only a fragment keeps the whole base, even one with no path to merge with.
  EXPECT_EQ(JsonSchema::ResolveUri("urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed", "#/$defs/bar"),
            "urn:uuid:deadbeef-1234-ffff-ffff-4321feebdaed#/$defs/bar");
  EXPECT_EQ(JsonSchema::ResolveUri("urn:a", "http://x/y.json"), "http://x/y.json");
}

TEST(SplitFragment, DecodesThePercentEncodedFragment) {
  // The fragment comes back without its "#" and already decoded: "%25" turns into a single "%",
  // ready for use as a JSON pointer.
  auto parts = JsonSchema::SplitFragment("http://x/y.json#/$defs/percent%25field");
  EXPECT_EQ(parts.withoutFragment, "http://x/y.json");
  EXPECT_TRUE(parts.hasFragment);
  EXPECT_EQ(parts.fragment, "/$defs/percent%field");
  EXPECT_FALSE(JsonSchema::SplitFragment("http://x/y.json").hasFragment);
  // An escape needs two hex digits; an incomplete one stays as it was written.
  EXPECT_EQ(JsonSchema::PercentDecode("%4"), "%4");
}

}  // namespace

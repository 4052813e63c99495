/*
 * Compares IsValidFormat with a table of chosen texts, most of them close to the line between
 * valid and invalid. Rows are grouped by kind of format, and GoogleTest runs the one parameterized
 * body for each row. Text with an embedded NUL has its own test, because a row built from a plain
 * literal would end at that byte.
 */
#include "jsonschema/formats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace JsonSchema {
namespace {

using namespace std::string_view_literals;

// The views point at string literals, which live as long as the program, so GoogleTest may copy
// and keep rows freely.
struct FormatCase {
  std::string_view format;
  std::string_view text;
  bool valid;
};

// Adds nothing to the fixture; it ties the parameter type to the name that the suites below
// instantiate.
class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ChecksTheText) {
  const auto& c = GetParam();
  EXPECT_EQ(IsValidFormat(c.format, c.text), c.valid) << c.format << ": \"" << c.text << '"';
}

// 2000 is a leap year because 400 divides it, 1900 is not. Second 60 is judged after the offset is
// removed: 00:59:60+01:00 is 23:59:60 UTC and passes, while 23:59:60-00:01 is 00:00:60 UTC and
// fails. Duration units need digits, keep their order and appear once, so P1M1Y and P1Y1Y fail,
// and a T must be followed by a time part.
INSTANTIATE_TEST_SUITE_P(
    DateAndTime, FormatTest,
    testing::Values(FormatCase{"date", "2024-02-29", true}, FormatCase{"date", "2023-02-29", false},
                    FormatCase{"date", "2000-02-29", true}, FormatCase{"date", "1900-02-29", false},
                    FormatCase{"date", "2024-1-01", false}, FormatCase{"time", "23:59:60Z", true},
                    FormatCase{"time", "00:59:60+01:00", true},  // 23:59:60 UTC
                    FormatCase{"time", "23:59:60-00:01", false}, FormatCase{"time", "12:00:00.Z", false},
                    FormatCase{"time", "12:00:00+0100", false},
                    FormatCase{"time", "12:00:00+01:00:00", false},
                    FormatCase{"date-time", "2024-06-30T23:59:60Z", true},
                    FormatCase{"date-time", "2024-06-30t12:00:00.123456789+05:30", true},
                    FormatCase{"date-time", "2024-06-30 12:00:00Z", false},
                    FormatCase{"date-time", "2024-06-30T", false},
                    FormatCase{"date-time", "2024-06-30", false},
                    FormatCase{"duration", "P1Y2M3DT4H5M6S", true}, FormatCase{"duration", "P3W", true},
                    FormatCase{"duration", "PT", false}, FormatCase{"duration", "P1DT", false},
                    FormatCase{"duration", "P1M1Y", false}, FormatCase{"duration", "PT1S1M", false},
                    FormatCase{"duration", "PW", false}, FormatCase{"duration", "P1Y1Y", false}));

// In the third row the backslash escapes the second quote, so the quoted local part is never
// closed; in the fourth, text follows the closing quote. An IPv6 literal needs its "IPv6:" tag,
// which is why a@[::1] fails. The last row fails on the length of its local part, for which SMTP
// allows at most 64 octets.
INSTANTIATE_TEST_SUITE_P(
    Mail, FormatTest,
    testing::Values(
        FormatCase{"email", "a.b+c@example.com", true},
        FormatCase{"email", "\"a\\\"b\"@example.com", true},  // an escaped quote inside quotes
        FormatCase{"email", "\"a\\\"@example.com", false}, FormatCase{"email", "\"ab\"c@example.com", false},
        FormatCase{"email", "\"\"@example.com", true}, FormatCase{"email", "a@b", true},
        FormatCase{"email", "a@-b.com", false}, FormatCase{"email", "a@[IPv6:::1]", true},
        FormatCase{"email", "a@[::1]", false}, FormatCase{"email", "a@[1.2.3.4", false},
        FormatCase{"email", "\u00e9@example.com", false},  // international only as idn-email
        FormatCase{"idn-email", "\u00e9@example.com", true},
        FormatCase{"idn-email", "a@\u00e9xample.com", true}, FormatCase{"idn-email", "a@ex ample.com", false},
        FormatCase{
            "email",
            std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa@example.com"),
            false}));

// An IPv6 address has eight groups and "::" must stand for at least one of them: seven written
// groups leave room for it, the eight in 1:2:3:4::5:6:7:8 do not. A dotted IPv4 tail counts as two
// groups, so six may precede it, and it has to come last. Hyphens in the third and fourth place
// are accepted in an ASCII label such as r3---sn-abc but not in one with other letters.
INSTANTIATE_TEST_SUITE_P(
    Hosts, FormatTest,
    testing::Values(
        FormatCase{"ipv4", "1.2.3.4", true}, FormatCase{"ipv4", "01.2.3.4", false},
        FormatCase{"ipv4", "1.2.3.4.", false}, FormatCase{"ipv4", "1.2.3.1000", false},
        FormatCase{"ipv6", "1::", true}, FormatCase{"ipv6", "::1:2:3:4:5:6:7", true},
        FormatCase{"ipv6", "1:2:3:4:5:6:7::", true}, FormatCase{"ipv6", "1:2:3:4::5:6:7:8", false},
        FormatCase{"ipv6", "::1.2.3.4", true}, FormatCase{"ipv6", "1:2:3:4:5:6:1.2.3.4", true},
        FormatCase{"ipv6", "1.2.3.4::", false}, FormatCase{"ipv6", "::1.2.3.4:1", false},
        FormatCase{"ipv6", "", false}, FormatCase{"ipv6", ":", false}, FormatCase{"ipv6", ":::", false},
        FormatCase{"hostname", "EXAMPLE.com", true}, FormatCase{"hostname", "xn--bcher-kva.example", true},
        FormatCase{"hostname", "b\u00fccher.example", false},
        FormatCase{"idn-hostname", "b\u00fccher.example", true},
        FormatCase{"idn-hostname", "xn--bcher-kva.example", true},
        FormatCase{"idn-hostname", "\u2665.example", false},  // a symbol: UTS 46 allows it, IDNA2008 does not
        FormatCase{"idn-hostname", "a_b", false},
        FormatCase{"hostname", "r3---sn-abc.example", true},  // hyphens in the third and fourth place
        FormatCase{"idn-hostname", "r3---sn-abc.example", true},
        FormatCase{"idn-hostname", "xn--9n2bp6q.xj--9t4b11yi5a", true},
        FormatCase{"idn-hostname", "ab--\u00e9.example", false},
        FormatCase{"hostname", "xn--9n2bp8q.xn--9tbp.xn--9lbp", false},  // Bidi rule across A-labels
        FormatCase{"idn-hostname", "xn--9n2bp8q.xn--9tbp.xn--9lbp", false},
        FormatCase{"idn-hostname", "\xff", false}));

// An empty port is allowed, but after a bracketed address nothing other than a port may follow
// before the path. "a:b:c" reads as scheme "a", whereas "%41:b" has no valid scheme and a relative
// path may not have a colon in its first segment. In a JSON pointer "~01" is the escape "~0"
// followed by "1", so it names "~1". A relative pointer must begin with a number, which "#" lacks.
INSTANTIATE_TEST_SUITE_P(
    References, FormatTest,
    testing::Values(
        FormatCase{"uri", "http://user:pw@[v7.a:b]:8080/a/b;c?d=e&f#g/h?", true},
        FormatCase{"uri", "http://example.com:/", true}, FormatCase{"uri", "http://[::1", false},
        FormatCase{"uri", "http://[::1]x/", false}, FormatCase{"uri", "http://ex%41mple.com/%7e", true},
        FormatCase{"uri", "a+b.c-d:", true}, FormatCase{"uri", "http://\u00e9.com/", false},
        FormatCase{"iri", "http://\u00e9.com/", true},
        FormatCase{"iri", "http://example.com/\U000F0000", false},  // private use only in the query
        FormatCase{"iri", "http://example.com/?\U000F0000", true},
        FormatCase{"iri", "http://example.com/\xc3", false}, FormatCase{"uri-reference", "../a/b", true},
        FormatCase{"uri-reference", "a:b:c", true}, FormatCase{"uri-reference", "%41:b", false},
        FormatCase{"iri-reference", "\u00e9t\u00e9/x", true},
        FormatCase{"uri-template", "{/a,b*}{?c:3}x%20", true}, FormatCase{"uri-template", "{a.}", false},
        FormatCase{"uri-template", "{a:}", false}, FormatCase{"uri-template", "{a", false},
        FormatCase{"uri-template", "%4", false}, FormatCase{"uri-template", "{=a}", false},
        FormatCase{"json-pointer", "/~01", true}, FormatCase{"json-pointer", "~0", false},
        FormatCase{"relative-json-pointer", "0", true}, FormatCase{"relative-json-pointer", "0/", true},
        FormatCase{"relative-json-pointer", "#", false}));

// The second UUID is one digit short in its last group, 11 instead of 12. A name the checker does
// not know accepts any text, so "Date" passes here only because it is not "date".
INSTANTIATE_TEST_SUITE_P(
    Others, FormatTest,
    testing::Values(FormatCase{"uuid", "01234567-89ab-cdef-ABCD-EF0123456789", true},
                    FormatCase{"uuid", "01234567-89ab-cdef-ABCD-EF012345678", false},
                    FormatCase{"uuid", "{01234567-89ab-cdef-abcd-ef0123456789}", false},
                    FormatCase{"regex", "^[a-z]+$", true},
                    FormatCase{"regex", "(?<=a+)b", true},  // valid ECMA-262 even where PCRE2 cannot run it
                    FormatCase{"regex", "[z-a]", false}, FormatCase{"unknown-format", "anything", true},
                    FormatCase{"Date", "not a date", true}));  // format names are case-sensitive

// The sv suffix keeps the NUL: the first text is 11 bytes long, while a plain literal would be cut
// to the valid date "2020-01-01". A JSON pointer may contain the character unescaped, so there it
// is accepted.
TEST(FormatTest, EmbeddedNulIsPartOfTheText) {
  EXPECT_FALSE(IsValidFormat("date", "2020-01-01\0"sv));
  EXPECT_FALSE(IsValidFormat("email", "a@b\0.com"sv));
  EXPECT_TRUE(IsValidFormat("json-pointer", "/a\0b"sv));
}

}  // namespace
}  // namespace JsonSchema

/*
 * Checks that Regex searches text as ECMAScript does, although PCRE2 does the work. The
 * parameterized suites run each table row through a fresh Regex; the later tests cover which
 * patterns are taken or refused, matching that hits its limits, moved-from objects and use from
 * many threads. Hitting a limit is a result of its own, kept apart from finding no match. The last
 * part hands MatchState a PCRE2 memory context that refuses one chosen allocation, and counts
 * blocks to see that none stays held.
 */
#include "jsonschema/regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "jsonschema/match_state.hpp"
#include "platform/errors/exceptions.hpp"

namespace JsonSchema {
namespace {

using namespace std::string_view_literals;

// text is a string_view so that it can hold a NUL, as "\0"sv does below; a C string such as
// pattern would end there. The views point at literals, which live as long as the program.
struct SearchCase {
  const char* pattern;
  std::string_view text;
  RegexMatch expected;
};

constexpr auto kYes = RegexMatch::kMatch;
constexpr auto kNo = RegexMatch::kNoMatch;

class RegexSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearchTest, MatchesAsEcmaScriptDoes) {
  const auto& c = GetParam();
  EXPECT_EQ(Regex(c.pattern).Search(c.text), c.expected) << c.pattern << " on \"" << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, RegexSearchTest,
    testing::Values(SearchCase{"abc", "xxabcxx", kYes},  // a search, not anchored
                    SearchCase{"^abc$", "abc\n", kNo},   // $ is the end of input only
                    SearchCase{"^abc$", "abc", kYes}, SearchCase{"^\\d+$", "42", kYes},
                    SearchCase{"^\\d$", "\u07c0", kNo},  // \d, \w, \b are ASCII-only
                    SearchCase{"^\\D$", "\u07c0", kYes}, SearchCase{"^\\w$", "\u00e9", kNo},
                    SearchCase{"^\\W$", "\u00e9", kYes}, SearchCase{"\\bcole", "\u00e9cole", kYes},
                    SearchCase{"^\\s$", "\u00a0", kYes},  // \s is Unicode white space plus U+FEFF
                    SearchCase{"^\\s$", "\ufeff", kYes}, SearchCase{"^\\s$", "\u2029", kYes},
                    SearchCase{"^\\s$", "\u0085", kNo}, SearchCase{"^\\S$", "\ufeff", kNo},
                    SearchCase{"^\\S$", "\u2013", kYes}, SearchCase{"^[\\s]$", "\ufeff", kYes},
                    SearchCase{"^[\\Sa]$", " ", kNo},  // \S inside a class
                    SearchCase{"^[\\Sa]$", "b", kYes}, SearchCase{"^[^\\S\\t]$", " ", kYes},
                    SearchCase{"^[^\\S\\t]$", "\t", kNo}, SearchCase{"^[^\\S\\t]$", "b", kNo},
                    SearchCase{"^.$", "\n", kNo},  // . stops at every line terminator, and only there
                    SearchCase{"^.$", "\u2028", kNo}, SearchCase{"^.$", "\u0085", kYes},
                    SearchCase{"^.$", "\U0001F432", kYes},  // one code point, not two surrogates
                    SearchCase{"^\\p{Letter}cole", "\u00e9cole", kYes},
                    SearchCase{"^\\p{digit}+$", "\u09ea\u09e8", kYes},
                    SearchCase{"^\\p{Lu}$", "\u00c9", kYes}, SearchCase{"^\\P{Lu}$", "\u00c9", kNo},
                    SearchCase{"^\\p{gc=Nd}$", "7", kYes}, SearchCase{"^\\p{Script=Greek}$", "\u03b1", kYes},
                    SearchCase{"^\\p{sc=Grek}$", "a", kNo}, SearchCase{"^\\p{Assigned}$", "a", kYes},
                    SearchCase{"^\\P{Assigned}$", "\U000E0080", kYes},
                    SearchCase{"^[\\p{L}\\d]+$", "a1\u00e9", kYes},
                    SearchCase{"^\\cC$", "\x03", kYes},  // control escapes with either case
                    SearchCase{"^\\cc$", "\x03", kYes}, SearchCase{"^\\t$", "\t", kYes},
                    SearchCase{"^\\u00e9\\x41\\u{1F432}$", "\u00e9A\U0001F432", kYes},
                    SearchCase{"^\\ud83d\\udc32$", "\U0001F432", kYes},  // an escaped surrogate pair
                    SearchCase{"\\ud83d", "\U0001F432", kNo}, SearchCase{"^\\0$", "\0"sv, kYes},
                    SearchCase{"[]", "a", kNo},  // the empty class matches nothing, its negation anything
                    SearchCase{"^[^]$", "\n", kYes}, SearchCase{"^[\\b]$", "\b", kYes},
                    SearchCase{"^[a\\-z]+$", "-az", kYes}, SearchCase{"^[a-]$", "-", kYes},
                    SearchCase{"^[\\u{1F400}-\\u{1F4FF}]$", "\U0001F432", kYes},
                    SearchCase{"^(a)|\\1b$", "b", kYes},  // a reference to an unset group matches empty
                    SearchCase{"^(?<year>\\d{4})-\\k<year>$", "2020-2020", kYes},
                    SearchCase{"^\\k<x>(?<x>a)$", "a", kYes},
                    SearchCase{"^(?<\u00e9t\u00e9>a)\\k<\u00e9t\u00e9>$", "aa", kYes},
                    SearchCase{"(?<=\\$)\\d+", "$42", kYes}, SearchCase{"(?<!\\$)\\b\\d+", "$42", kNo},
                    SearchCase{"^a{2,3}?$", "aaa", kYes}, SearchCase{"^a{2,}$", "a", kNo},
                    SearchCase{"^[#&~=<>!%,:;@`'\"]+$", "#&~=<>!%,:;@`'\"", kYes},
                    SearchCase{"^ #x$", " #x", kYes}, SearchCase{"^\\/$", "/", kYes}));

// Negated shorthands inside a class that also holds wide members (\s, \p{..}) stay negated beyond U+00FF.
INSTANTIATE_TEST_SUITE_P(
    NegatedShorthandsInClasses, RegexSearchTest,
    testing::Values(SearchCase{"^[^\\W\\s]+$", "\u4e2d\u6587", kNo}, SearchCase{"^[^\\W\\s]+$", "ab_9", kYes},
                    SearchCase{"^[^\\W\\s]$", " ", kNo}, SearchCase{"^[^\\D\\s]$", "\u01c5", kNo},
                    SearchCase{"^[^\\D\\s]$", "7", kYes}, SearchCase{"^[^\\W\\p{Nd}]$", "\u0101", kNo},
                    SearchCase{"^[^\\W\\p{Nd}]$", "a", kYes}, SearchCase{"^[^\\W\\p{Nd}]$", "1", kNo},
                    SearchCase{"^[\\W\\s]$", "\u4e2d", kYes}, SearchCase{"^[\\D\\p{L}]$", "\u01c5", kYes},
                    SearchCase{"^[\\W]$", "\U0001F432", kYes}, SearchCase{"^[^\\W]$", "\U0001F432", kNo}));

// A reference to a group that has not taken part matches the empty string, quantified or not.
INSTANTIATE_TEST_SUITE_P(
    UnsetGroupReferences, RegexSearchTest,
    testing::Values(SearchCase{"^(?:(a)|b\\1+)$", "b", kYes}, SearchCase{"^\\1+(a)$", "a", kYes},
                    SearchCase{"^(?:(a)|b\\1*)$", "b", kYes}, SearchCase{"^(a)\\1+$", "aaa", kYes},
                    SearchCase{"^(a)\\1+$", "a", kNo}, SearchCase{"^(?<x>a)?\\k<x>{2}b$", "b", kYes},
                    SearchCase{"^(?<x>a)?\\k<x>{2}b$", "aaab", kYes}, SearchCase{"^(?<x>a)?\\k<x>{2}b$", "aab", kNo}));

// Lookbehinds of variable length that stand for fixed-length alternatives.
INSTANTIATE_TEST_SUITE_P(
    VariableLookbehinds, RegexSearchTest,
    testing::Values(SearchCase{"(?<=a+)b", "aaab", kYes}, SearchCase{"(?<=a+)b", "xb", kNo},
                    SearchCase{"(?<=ab?)c", "abc", kYes}, SearchCase{"(?<=ab?)c", "ac", kYes},
                    SearchCase{"(?<=ab?)c", "bc", kNo}, SearchCase{"(?<!ab?)c", "xc", kYes},
                    SearchCase{"(?<!ab?)c", "ac", kNo}, SearchCase{"(?<=x\\d{1,3})y", "x12y", kYes},
                    SearchCase{"(?<=x\\d{1,3})y", "xy", kNo}, SearchCase{"(?<=a*)b", "b", kYes},
                    SearchCase{"(?<=q|a{2,}z)b", "aazb", kYes}, SearchCase{"(?<=q|a{2,}z)b", "azb", kNo}));

// Script_Extensions of Common and Inherited hold only the characters whose extensions name them.
INSTANTIATE_TEST_SUITE_P(
    CommonAndInheritedExtensions, RegexSearchTest,
    testing::Values(SearchCase{"^\\p{scx=Zyyy}$", "\u0964", kNo}, SearchCase{"^\\p{scx=Zyyy}$", "!", kYes},
                    SearchCase{"^\\p{scx=Common}$", "\u0964", kNo}, SearchCase{"^\\P{scx=Zyyy}$", "\u0964", kYes},
                    SearchCase{"^\\P{scx=Zyyy}$", "!", kNo}, SearchCase{"^\\p{scx=Zinh}$", "\u0951", kNo},
                    SearchCase{"^\\p{scx=Zinh}$", "\u0300", kYes}, SearchCase{"^\\p{scx=Inherited}$", "\u0951", kNo},
                    SearchCase{"^[\\p{scx=Zyyy}a]+$", "a!", kYes}, SearchCase{"^[^\\p{scx=Zyyy}]$", "\u0964", kYes},
                    SearchCase{"^\\p{scx=Deva}$", "\u0964", kYes}, SearchCase{"^\\p{sc=Zyyy}$", "\u0964", kYes}));

// Some of these are valid in PCRE2 itself, such as inline flags, (?P<name>x) and a bare ]. Others
// fail on meaning: \2(a) names a group that does not exist, a{2,1} has its bounds reversed, and
// [\d-z] uses a whole set as a range end. The last two are not UTF-8: ff cannot occur in it, and
// c3 lacks its second byte.
TEST(RegexTest, RejectsWhatEcmaScriptRejects) {
  for (const char* pattern : {"^(abc]",
                              "(",
                              ")",
                              "a)",
                              "[a",
                              "*a",
                              "a**",
                              "a{",
                              "a{1",
                              "a{2,1}",
                              "{",
                              "}",
                              "]",
                              "\\",
                              "\\a",
                              "\\-",
                              "\\e",
                              "\\c1",
                              "\\x4",
                              "\\u12",
                              "\\u{110000}",
                              "\\01",
                              "\\2(a)",
                              "\\k<x>",
                              "\\k<x>(?<y>a)",
                              "(?<a>x)(?<a>y)",
                              "(?<1a>x)",
                              "(?<>x)",
                              "(?i)abc",
                              "(?ims)abc",
                              "(?P<name>x)",
                              "(?#comment)a",
                              "(?=a)*",
                              "(?<=a)+",
                              "^*",
                              "$+",
                              "\\b*",
                              "[b-a]",
                              "[\\d-z]",
                              "[a-\\w]",
                              "[\\1]",
                              "\\p{Nope}",
                              "\\p{L",
                              "\\pL",
                              "\\p{gc=Greek}",
                              "\\p{Script}",
                              "\\p{foo=bar}",
                              "\xff",
                              "a\xc3"}) {
    // The check and the constructor must agree, as a caller may use either one to turn a pattern
    // away.
    EXPECT_FALSE(Regex::IsValidPattern(pattern)) << pattern;
    EXPECT_THROW(Regex{pattern}, Platform::FormatException) << pattern;
  }
}

// Holds close neighbours of the refused patterns, which guards against checks that are too strict:
// a hyphen at the edge of a class is literal, and [] is an empty class rather than an unclosed
// one.
TEST(RegexTest, AcceptsEcmaScriptSyntax) {
  for (const char* pattern : {"",
                              "([abc])+\\s+$",
                              "(?<name>x)",
                              "(?<n>a)\\k<n>",
                              "(?<=a+)b",
                              "[]",
                              "[^]",
                              "\\cA",
                              "a|",
                              "|",
                              "()",
                              "(?:)",
                              "a{0}",
                              "x{1,1}?",
                              "[-a]",
                              "[a-]",
                              "[\\-]",
                              "\\/",
                              "[/]",
                              "\\p{Any}",
                              "\\p{ASCII}",
                              "\\p{L}",
                              "\\P{White_Space}",
                              "\\p{Script_Extensions=Latin}"}) {
    EXPECT_TRUE(Regex::IsValidPattern(pattern)) << pattern;
  }
}

// The exception type separates these from bad syntax, which gives a FormatException. The branches
// b and cd differ in length, so this lookbehind has no single length; the repeat count is above
// PCRE2's maximum of 65535.
TEST(RegexTest, ValidPatternsPcre2CannotRunAreNotSupported) {
  EXPECT_THROW(Regex("(?<=a(?:b|cd))e"), Platform::NotSupportedException);
  EXPECT_THROW(Regex("a{70000}"), Platform::NotSupportedException);
}

TEST(RegexTest, CatastrophicBacktrackingStopsAtTheLimit) {
  // The run of 40 a's can be split among the outer repeats in 2^39 ways, and each split fails at
  // the "!". The search must end with kLimitExceeded, because kNoMatch would claim an answer it
  // did not reach.
  const Regex regex("^(a+)+$");
  const std::string text = std::string(40, 'a') + "!";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(regex.Search(text), RegexMatch::kLimitExceeded);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(regex.Search("aaaa"), RegexMatch::kMatch);  // the thread's match state is still usable
}

TEST(RegexTest, DeepRecursionStopsAtTheLimit) {
  const Regex regex("^(?:a|b(?:c|d))*$");
  // The text does match, one a per round for two million rounds. Either kMatch or kLimitExceeded
  // is acceptable, depending on whether a limit is reached; kNoMatch would be a wrong answer.
  const std::string text(2'000'000, 'a');
  const auto result = regex.Search(text);
  EXPECT_NE(result, RegexMatch::kNoMatch);
}

TEST(RegexTest, TextThatIsNotUtf8IsAnArgumentError) {
  // The a at the start would match, so the error shows that the text after a possible match is
  // checked too.
  EXPECT_THROW(Regex("a").Search("a\xff"), Platform::ArgumentException);
}

TEST(RegexTest, MovesOwnership) {
  Regex first("^a$");
  Regex second(std::move(first));
  EXPECT_EQ(second.Search("a"), RegexMatch::kMatch);
  EXPECT_THROW((void)first.Search("a"),
               Platform::InvalidOperationException);  // NOLINT(bugprone-use-after-move)
  first = Regex("^b$");
  // Replaces a live pattern: ^b$ must give way to ^a$, which is why "a" is searched next.
  first = std::move(second);
  EXPECT_EQ(first.Search("a"), RegexMatch::kMatch);
}

TEST(RegexTest, MatchesFromManyThreadsAtOnce) {
  // One const object serves all threads, so whatever changes during a search must not be shared
  // through it unguarded.
  const Regex regex("^[a-z]+@[a-z]+\\.com$");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; regex and wrong are taken by reference and
    // outlive the threads, which are joined below.
    threads.emplace_back([&regex, &wrong, t] {
      for (int i = 0; i < 2000; ++i) {
        // Threads with even and odd t expect opposite results at the same i, so a result mixed up
        // between them would be counted as wrong.
        const bool valid = (i + t) % 2 == 0;
        const auto result = regex.Search(valid ? "joe@example.com" : "joe@example.org");
        if (result != (valid ? RegexMatch::kMatch : RegexMatch::kNoMatch)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// PCRE2 memory that refuses the allocation numbered `failAt` (from 0) and counts what is still held.
class FailingMemory {
 public:
  // The general context itself is not counted.
  FailingMemory() : context_(pcre2_general_context_create(Allocate, Release, this)) { held_ = 0; }
  ~FailingMemory() { pcre2_general_context_free(context_); }

  // Restarts the numbering, so a failAt of 0 refuses the first allocation after this call. held_
  // is not reset: a block left over from one round still shows in the next.
  pcre2_general_context* Context(int failAt) {
    allocations_ = 0;
    failAt_ = failAt;
    return context_;
  }
  int Held() const { return held_; }

 private:
  // Static, as PCRE2 takes plain function pointers; the object comes back through the user data
  // pointer given when the context was created.
  static void* Allocate(PCRE2_SIZE size, void* self) {
    auto& memory = *static_cast<FailingMemory*>(self);
    // Only one allocation is refused: with failAt 1, number 0 goes ahead, 1 returns null and 2
    // goes ahead again. The refused one is not added to held_, as it has no block to release.
    if (memory.allocations_++ == memory.failAt_) return nullptr;
    ++memory.held_;
    return std::malloc(size);
  }
  static void Release(void* block, void* self) {
    // A null block was not counted, so it must not lower held_.
    if (block == nullptr) return;
    --static_cast<FailingMemory*>(self)->held_;
    std::free(block);
  }

  int held_ = 0;
  int allocations_ = 0;
  // -1 equals no allocation number, so the context itself can be created.
  int failAt_ = -1;
  // Has to stay the last member: creating the context already calls Allocate, which uses the
  // counters above, and members are initialized in declaration order.
  pcre2_general_context* context_;
};

TEST(MatchStateTest, FreesWhatItMadeWhenALaterAllocationFails) {
  FailingMemory memory;
  for (int failAt = 0; failAt < 4; ++failAt) {
    // If the refused number is not reached, the state is built and destroyed inside the try block.
    // Either way no block may remain, so one check serves both outcomes.
    try {
      Detail::MatchState state(memory.Context(failAt));
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(memory.Held(), 0) << "allocation " << failAt << " refused";
  }
}

}  // namespace
}  // namespace JsonSchema

/*
 * Checks UUID values: reading and writing them as text, ordering, hashing, and making version 7
 * identifiers that begin with the time. Parse and TryParse accept several layouts, while the Exact
 * pair accepts only the hyphenated one; the Try forms return an empty optional where the others
 * throw. Two parameterized suites feed accepted and malformed texts through all four. The last
 * test checks the ChaCha20 block function against known output.
 */
#include "platform/uuid/uuid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/errors/exceptions.hpp"
#include "platform/uuid/chacha20.hpp"

namespace {

using Platform::Uuid;

// The value that every accepted text below stands for, in the form ToString writes.
constexpr std::string_view kCanonical = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The lenient parser must take the text in any case; the flag tells whether the strict one does
// too.
struct LenientCase {
  std::string_view text;
  bool strictAccepts;
};

class UuidAcceptedText : public testing::TestWithParam<LenientCase> {};

TEST_P(UuidAcceptedText, ParsesToTheSameValue) {
  const auto& param = GetParam();
  EXPECT_EQ(Uuid::Parse(param.text).ToString(), kCanonical) << param.text;
  EXPECT_EQ(Uuid::TryParse(param.text).has_value(), true);
  EXPECT_EQ(Uuid::TryParseExact(param.text).has_value(), param.strictAccepts);
  if (param.strictAccepts) {
    EXPECT_EQ(Uuid::ParseExact(param.text).ToString(), kCanonical);
  }
}

// Letter case does not matter even to the strict parser, but white space, brackets or missing
// hyphens do. In the form with 0x parts, leading zeros may be left out, so 0xf8fad5b equals
// 0x0f8fad5b, and white space may stand between the parts.
INSTANTIATE_TEST_SUITE_P(
    Forms, UuidAcceptedText,
    testing::Values(
        LenientCase{"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        LenientCase{"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        LenientCase{"0f8fad5bd9cb469fa16570867728950e", false},
        LenientCase{"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        LenientCase{"(0f8fad5b-d9cb-469f-a165-70867728950e)", false},
        LenientCase{"  0f8fad5b-d9cb-469f-a165-70867728950e\t\r\n", false},
        LenientCase{"{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}", false},
        LenientCase{"{0xf8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0xe}}", false},
        LenientCase{" { 0X0f8fad5b , 0xD9CB,0x469f, {0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e} } ", false}));

class UuidRejectedText : public testing::TestWithParam<std::string_view> {};

TEST_P(UuidRejectedText, FailsWithFormatError) {
  const auto text = GetParam();
  EXPECT_FALSE(Uuid::TryParse(text).has_value()) << text;
  EXPECT_FALSE(Uuid::TryParseExact(text).has_value()) << text;
  EXPECT_THROW(Uuid::Parse(text), Platform::FormatException) << text;
  EXPECT_THROW(Uuid::ParseExact(text), Platform::FormatException) << text;
}

// Mostly near misses: one digit too few or too many, a misplaced hyphen, brackets that do not
// match, or braces around digits without hyphens. The text with \0 passes its length of 37, since
// a view built from the literal alone would end before that byte and be valid. The long run of
// braces must fail like the rest, however deep the nesting seems.
INSTANTIATE_TEST_SUITE_P(
    Malformed, UuidRejectedText,
    testing::Values(
        std::string_view(""), std::string_view("   "),
        std::string_view("0f8fad5b-d9cb-469f-a165-70867728950"),
        std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e0"),
        std::string_view("0f8fad5b-d9cb-469f-a165_70867728950e"),
        std::string_view("0f8fad5bd9cb-469f-a165-70867728950e-"),
        std::string_view("0g8fad5b-d9cb-469f-a165-70867728950e"),
        std::string_view("0f8fad5bd9cb469fa16570867728950"),
        std::string_view("0f8fad5bd9cb469fa16570867728950e0"),
        std::string_view("{0f8fad5b-d9cb-469f-a165-70867728950e)"),
        std::string_view("(0f8fad5b-d9cb-469f-a165-70867728950e"),
        std::string_view("{0f8fad5bd9cb469fa16570867728950e}"),
        std::string_view("+0x8fad5b-d9cb-469f-a165-70867728950e"),
        std::string_view("0f8fad5b-d9cb-469f-a165-70867728950e\0", 37),
        std::string_view("{0x0f8fad5b1,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}"),
        std::string_view("{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95}}"),
        std::string_view("{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}"),
        std::string_view("{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x}}"),
        std::string_view("{0x,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}"),
        std::string_view("{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}x"),
        std::string_view(
            "{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{"),
        std::string_view("\xff\xfe\xfd")));

TEST(Uuid, FormatsLowerCaseWithAndWithoutHyphens) {
  const auto uuid = Uuid::Parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  EXPECT_EQ(uuid.ToString(), kCanonical);
  EXPECT_EQ(uuid.ToHexString(), "0f8fad5bd9cb469fa16570867728950e");
  EXPECT_EQ(Uuid::Empty().ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(Uuid().IsEmpty());
  EXPECT_FALSE(uuid.IsEmpty());
  // The version is the first digit of the third group, here the 4 in 469f.
  EXPECT_EQ(uuid.Version(), 4);
}

TEST(Uuid, OrdersByteWiseAsItsTextDoes) {
  // The pair starting with 7f and 80 would change places if bytes were compared as signed. Text
  // order can serve as the measure because digits come before lower-case letters in ASCII.
  std::vector<std::string> texts = {
      "ffffffff-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000001",
      "00000000-0000-0000-0001-000000000000", "7fffffff-ffff-ffff-ffff-ffffffffffff",
      "80000000-0000-0000-0000-000000000000"};
  std::vector<Uuid> uuids;
  for (const auto& text : texts) uuids.push_back(Uuid::ParseExact(text));
  std::sort(texts.begin(), texts.end());
  std::sort(uuids.begin(), uuids.end());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(uuids[i].ToString(), texts[i]);
}

TEST(Uuid, HashesEqualValuesAlike) {
  std::unordered_set<Uuid> set;
  set.insert(Uuid::Parse(kCanonical));
  set.insert(Uuid::Parse("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
  set.insert(Uuid::Empty());
  // Two of the three inserted values are equal although their texts differ, so the hash and the
  // comparison must both treat them as one.
  EXPECT_EQ(set.size(), 2u);
}

TEST(UuidVersion7, CarriesVersionVariantAndCurrentMilliseconds) {
  // Clock readings before and after the call enclose the time that the identifier may carry.
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const Uuid uuid = Uuid::NewVersion7();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  const auto& bytes = uuid.GetBytes();
  std::int64_t stamp = 0;
  // The first six bytes hold the milliseconds, highest byte first. Bytes 0x01 and 0x90, for
  // example, build up to 0x0190, which is 400.
  for (int i = 0; i < 6; ++i) stamp = (stamp << 8) | bytes[i];
  EXPECT_EQ(uuid.Version(), 7);
  // The top two bits of byte 8 are the variant and must be binary 10.
  EXPECT_EQ(bytes[8] >> 6, 0b10);
  EXPECT_GE(stamp, before);
  // The stamp may be one millisecond ahead of the second clock reading.
  EXPECT_LE(stamp, after + 1);
}

TEST(UuidVersion7, EachIdentifierSortsAfterTheOneBefore) {
  Uuid previous = Uuid::NewVersion7();
  // A loop this tight makes many identifiers within the same millisecond, so the time stamp alone
  // cannot keep them in order.
  for (int i = 0; i < 200'000; ++i) {
    const Uuid next = Uuid::NewVersion7();
    // Stops at the first pair out of order, which avoids a flood of messages.
    ASSERT_LT(previous, next) << previous.ToString() << " then " << next.ToString();
    previous = next;
  }
}

TEST(UuidVersion7, ThreadsNeverShareAnIdentifierAndEachSeesItsOwnInOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50'000;
  std::vector<std::vector<Uuid>> made(kThreads);
  {
    std::vector<std::jthread> threads;
    // Each thread fills its own list, and the outer vector already has its full size, so nothing
    // is shared between them but the generator under test. The jthreads are joined at the end of
    // the block, before the lists are read.
    for (auto& list : made) {
      threads.emplace_back([&list] {
        for (int i = 0; i < kPerThread; ++i) list.push_back(Uuid::NewVersion7());
      });
    }
  }
  std::unordered_set<Uuid> all;
  for (const auto& list : made) {
    // This check lets equal neighbours pass; duplicates show up in the size of the set instead,
    // which must reach 4 * 50,000 = 200,000.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(UuidVersion7, RandomPartDiffersBetweenIdentifiers) {
  const auto a = Uuid::NewVersion7().GetBytes();
  const auto b = Uuid::NewVersion7().GetBytes();
  // Starts at byte 9 to leave out the time stamp, the version and the variant, which may well be
  // equal in both. That leaves seven bytes to compare.
  EXPECT_FALSE(std::equal(a.begin() + 9, a.end(), b.begin() + 9));
}

// The key-stream generator behind the random bits must be ChaCha20 itself, not a weakened variant.
TEST(ChaCha20, BlockMatchesTheStandardTestVector) {
  std::array<std::uint32_t, 8> key;
  for (std::uint32_t i = 0; i < 8; ++i) {
    // Packs the bytes 0 to 31 into words with the lowest byte first: word 0 becomes 0x03020100 and
    // word 1 becomes 0x07060504.
    key[i] = (4 * i) | (4 * i + 1) << 8 | (4 * i + 2) << 16 | (4 * i + 3) << 24;
  }
  // Room for six blocks of 64 bytes. A call writes four, and the second call starts at offset 128,
  // so it ends exactly at 384.
  std::uint8_t out[384];
  Platform::Detail::ChaCha20Blocks4(key, 1, {0x09000000, 0x4a000000, 0}, out);
  static constexpr std::uint8_t kExpected[] = {0x10, 0xf1, 0xe7, 0xe4, 0xd1, 0x3b, 0x59, 0x15,
                                               0x50, 0x0f, 0xdd, 0x1f, 0xa3, 0x20, 0x71, 0xc4};
  EXPECT_TRUE(std::equal(std::begin(kExpected), std::end(kExpected), out));
  // The last byte of the first block, so that the comparison above is not limited to its
  // beginning.
  EXPECT_EQ(out[63], 0x4e);
  // The other three blocks are those of the next counters: the lanes must not repeat one another.
  Platform::Detail::ChaCha20Blocks4(key, 2, {0x09000000, 0x4a000000, 0}, out + 128);
  // Bytes 64 to 127 still hold the first call's second block, made with counter 2. The second call
  // began with counter 2 and put that block at 128, so both must agree.
  EXPECT_TRUE(std::equal(out + 64, out + 128, out + 128));
  EXPECT_FALSE(std::equal(out, out + 64, out + 64));
}

}  // namespace

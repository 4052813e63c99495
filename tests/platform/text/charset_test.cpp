/*
 * Decodes bytes in various charsets to UTF-8 and compares the result, with malformed input
 * becoming U+FFFD and an unsupported charset giving no value.
 */
#include "platform/text/charset.hpp"

#include <gtest/gtest.h>

namespace {

using Platform::Text::DecodeToUtf8;

TEST(Charset, DecodesTheSupportedEncodingsAndReplacesWhatTheyDoNotAllow) {
  struct Case {
    std::string charset;
    std::string bytes;
    std::string utf8;
  };
  using namespace std::string_literals;
  // The s suffix keeps embedded zero bytes, which would otherwise end the string. The surrogates
  // D83D DE00 combine to 0x10000 + 0xF400 + 0x200 = U+1F600. A lone surrogate, a cut-off unit and
  // 0x110000, just past the Unicode range, each give one replacement character.
  const std::vector<Case> cases = {
      {"UTF-8", "{\"\xC3\xA9\"}", "{\"\xC3\xA9\"}"},
      {"iso-8859-1", "\xE9\x41", "\xC3\xA9" "A"},
      {"Latin1", "\xFF", "\xC3\xBF"},
      {"us-ascii", "A\x80", "A\xEF\xBF\xBD"},
      {"utf-16", "{\0\xE9\0"s, "{\xC3\xA9"},
      {"utf-16be", "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"utf-16le", "\x3D\xD8" "A\0"s, "\xEF\xBF\xBD" "A"},
      {"unicode", "A\0B"s, "A\xEF\xBF\xBD"},
      {"utf-32", "A\0\0\0"s, "A"},
      {"utf-32be", "\0\x01\xF6\x00"s, "\xF0\x9F\x98\x80"},
      {"utf-32le", "\0\0\x11\0"s, "\xEF\xBF\xBD"},
  };
  for (const auto& [charset, bytes, utf8] : cases) EXPECT_EQ(DecodeToUtf8(charset, bytes), utf8) << charset;
  EXPECT_EQ(DecodeToUtf8("windows-1252", "A"), std::nullopt);
  EXPECT_FALSE(Platform::Text::IsSupportedCharset("utf-7"));
}

}  // namespace

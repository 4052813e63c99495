/*
 * Checks how a semicolon-separated list of URLs becomes host and port pairs, and which entries are
 * refused with a FormatException.
 */
#include "platform/http/listen_address.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

using Platform::Http::ParseListenUrls;

TEST(ListenAddress, ParsesTheUrlsSetting) {
  // Blanks and empty entries are skipped, "+" is reported as "*", the IPv6 brackets are dropped,
  // and a missing port becomes 80.
  const auto addresses = ParseListenUrls(" http://localhost:5000; http://0.0.0.0:8080/ ;;http://*:81;HTTP://+:82;"
                                         "http://[::1]:0;http://example.org");
  // Stops here on a wrong count, since the loop indexes expected by position.
  ASSERT_EQ(addresses.size(), 6u);
  const std::pair<const char*, unsigned> expected[] = {{"localhost", 5000}, {"0.0.0.0", 8080}, {"*", 81},
                                                       {"*", 82},         {"::1", 0},        {"example.org", 80}};
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(addresses[i].host, expected[i].first);
    EXPECT_EQ(addresses[i].port, expected[i].second);
  }
  EXPECT_TRUE(ParseListenUrls("").empty());
}

TEST(ListenAddress, RefusesWhatCannotBeListenedOn) {
  for (const char* urls : {"localhost:5000", "https://localhost:5001", "http://localhost:5000/api", "http://:5000",
                           "http://localhost:65536", "http://localhost:abc", "http://localhost:5000?x=1", "ftp://x"}) {
    EXPECT_THROW(ParseListenUrls(urls), Platform::FormatException) << urls;
  }
}

}  // namespace

/*
 * Checks how ParseListenUrls splits a semicolon-separated setting into host and port pairs, and
 * which entries it rejects with a FormatException that names the mistake.
 */
#include "platform/http/listen_address.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

using Platform::Http::ParseListenUrls;

TEST(ListenAddress, ParsesTheUrlsSetting) {
  // Seven pieces give six addresses, because the empty one between two semicolons is skipped.
  // Blanks and a lone trailing slash are dropped, the scheme matches in either case, + is read as
  // *, an IPv6 host loses its brackets, and a missing port becomes 80.
  const auto addresses = ParseListenUrls(" http://localhost:5000; http://0.0.0.0:8080/ ;;http://*:81;HTTP://+:82;"
                                         "http://[::1]:0;http://example.org");
  // Has to stop the test on a mismatch, since the loop indexes the six expected entries by the
  // size of the result.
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

TEST(ListenAddress, NamesTheActualMistake) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"http://127.0.0.1:-1", "invalid port '-1'"},
      {"http://127.0.0.1:5000,http://127.0.0.1:5001", "separate listening URLs with ';', not ','"},
      {"http://[::1]:x", "invalid port 'x'"},
      {"http://localhost:5000/api", "cannot have a path"},
  };
  for (const auto& [urls, message] : cases) {
    try {
      ParseListenUrls(urls);
      // Reached when nothing was thrown; it records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << urls;
    } catch (const Platform::FormatException& error) {
      EXPECT_NE(std::string_view(error.what()).find(message), std::string_view::npos) << error.what();
    }
  }
  EXPECT_EQ(ParseListenUrls("http://[::1]:5000").at(0).port, 5000);
}

}  // namespace

/*
 * Checks that a connection string can be printed with its password masked. The text is parsed and
 * written anew, so Server comes out as Host and User ID as Username, while the order of the
 * entries stays.
 */
#include "shared/infrastructure/extensions/connection_string_extensions.hpp"

#include <gtest/gtest.h>

#include "platform/errors/exceptions.hpp"

namespace {

using Brastoke::Shared::Infrastructure::Extensions::GetSafeConnectionString;

TEST(GetSafeConnectionString, MasksOnlyANonEmptyPasswordAndKeepsEverythingElse) {
  // The quoted password contains a semicolon; ending the value there would leave part of it
  // visible. An empty password stays empty, without a mask.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t ", ""},
      {"Host=db;Database=master;Username=app", "Host=db;Database=master;Username=app"},
      {"Server=db;User ID=app;Password=secret;Port=5433", "Host=db;Username=app;Password=****;Port=5433"},
      {"host=db;password='a;b'", "Host=db;Password=****"},
      {"Host=db;Password=", "Host=db;Password="},
  };
  for (const auto& [text, safe] : cases) {
    const std::string printed = GetSafeConnectionString(text);
    EXPECT_EQ(printed, safe) << text;
    EXPECT_EQ(printed.find("secret"), std::string::npos);
  }
}

TEST(GetSafeConnectionString, PassesOnTheParsersRefusal) {
  // An unknown keyword and a text without an equals sign both reach the caller as the same
  // exception type.
  EXPECT_THROW(GetSafeConnectionString("Host=db;Colour=blue"), Platform::ArgumentException);
  EXPECT_THROW(GetSafeConnectionString("just text"), Platform::ArgumentException);
}

}  // namespace

/*
 * Checks that a new test database accepts a query and that its connection string leads to that
 * very database.
 */
#include <gtest/gtest.h>

#include "support/test_database.hpp"

namespace {

TEST(Cluster, AnswersSelectOneInADatabaseOfItsOwn) {
  Tests::TestDatabase database("cluster");
  EXPECT_EQ(Tests::QueryScalar(database.LibpqConnectionString(), "SELECT 1"), "1");
  EXPECT_EQ(Tests::QueryScalar(database.LibpqConnectionString(), "SELECT current_database()"), database.Name());
}

}  // namespace

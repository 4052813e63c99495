#pragma once

#include <string>

namespace Tests {

/// A database of its own for one test process on the cluster named by TEST_PG / TEST_PG_LIBPQ
/// (set by scripts/test). Created on construction, dropped (with its connections) on destruction.
/// Throws std::runtime_error when the cluster is not configured or not reachable.
class TestDatabase {
 public:
  explicit TestDatabase(std::string prefix);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& Name() const { return name_; }
  /// The service's own key=value;key=value form, as the settings carry it.
  std::string ConnectionString() const;
  /// libpq's keyword form.
  std::string LibpqConnectionString() const;

 private:
  std::string name_;
};

/// Runs one statement through libpq on the given libpq connection string and returns the first
/// column of the first row ("" when there is none). Throws std::runtime_error on failure.
std::string QueryScalar(const std::string& libpqConnectionString, const std::string& sql);

}  // namespace Tests

#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Tests {

/// Captures what the process writes to stdout from construction on. The capture ends on every path, also
/// when the code under test throws, so that the next capture of the process is not refused.
class StdoutCapture {
 public:
  StdoutCapture() { ::testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    if (!finished_) ::testing::internal::GetCapturedStdout();
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  /// Ends the capture and returns what was written.
  std::string Finish() {
    finished_ = true;
    return ::testing::internal::GetCapturedStdout();
  }

 private:
  bool finished_ = false;
};

}  // namespace Tests

#pragma once

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace Platform::Config {

/// Follows files on disk with inotify on their folders (so that a file replaced by a rename is seen too)
/// and calls `onChange` on its own thread once a file has been quiet for `settleTime` after a change.
class FileWatcher {
 public:
  FileWatcher(std::vector<std::filesystem::path> files,
              std::function<void(const std::filesystem::path&)> onChange,
              std::chrono::milliseconds settleTime = std::chrono::milliseconds(250));
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

 private:
  void Run(std::stop_token stop);

  std::vector<std::filesystem::path> files_;
  std::function<void(const std::filesystem::path&)> onChange_;
  std::chrono::milliseconds settleTime_;
  int inotify_ = -1;
  int wake_ = -1;
  std::vector<std::pair<int, std::filesystem::path>> folders_;  // watch descriptor, folder
  std::jthread thread_;
};

}  // namespace Platform::Config

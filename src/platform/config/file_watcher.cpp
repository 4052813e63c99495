/*
 * Watches the folders of the given files through inotify and reports a file once its changes have
 * settled. The constructor prepares the descriptors and watches before starting the thread, which
 * sleeps in poll until an event, a wake-up or the earliest due time. Matching events set a file's
 * due time, and due files go to the callback on that same thread.
 */
#include "platform/config/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <map>

#include "platform/errors/exceptions.hpp"

namespace Platform::Config {
namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE;

}  // namespace

FileWatcher::FileWatcher(std::vector<std::filesystem::path> files,
                         std::function<void(const std::filesystem::path&)> onChange,
                         std::chrono::milliseconds settleTime)
    : files_(std::move(files)), onChange_(std::move(onChange)), settleTime_(settleTime) {
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ < 0 || wake_ < 0) {
    if (inotify_ >= 0) close(inotify_);
    if (wake_ >= 0) close(wake_);
    throw InvalidOperationException("Settings files cannot be followed: inotify is not available.");
  }
  for (const auto& file : files_) {
    const auto folder = file.parent_path();
    const int watch = inotify_add_watch(inotify_, folder.c_str(), kEvents);
    if (watch >= 0) folders_.emplace_back(watch, folder);
  }
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

FileWatcher::~FileWatcher() {
  // The stop is requested before the write so that the woken thread sees it; poll does not react
  // to the stop token by itself. The descriptors are closed after the join because the thread
  // still uses them.
  thread_.request_stop();
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(inotify_);
  close(wake_);
}

void FileWatcher::Run(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  std::map<std::filesystem::path, Clock::time_point> pending;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
  while (!stop.stop_requested()) {
    int timeout = -1;
    if (!pending.empty()) {
      auto earliest = Clock::time_point::max();
      for (const auto& [file, due] : pending) earliest = std::min(earliest, due);
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(earliest - Clock::now()).count();
      // A negative timeout would make poll wait without limit, so an overdue file is clamped to 0.
      timeout = static_cast<int>(std::max<long long>(wait, 0));
    }
    std::array<pollfd, 2> descriptors{{{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    if (poll(descriptors.data(), descriptors.size(), timeout) < 0 && errno != EINTR) return;
    if (stop.stop_requested()) return;
    // The descriptor is non-blocking, so reading goes on until no events are left.
    for (ssize_t length; (length = read(inotify_, buffer.data(), buffer.size())) > 0;) {
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
        // Events vary in size: a fixed header followed by `len` bytes of name.
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0) continue;
        for (const auto& [watch, folder] : folders_) {
          if (watch != event->wd) continue;
          const auto changed = folder / event->name;
          for (const auto& file : files_) {
            // Each further event restarts the wait: with 250 ms, events at 0 and 100 ms make the
            // file due at 350 ms.
            if (file == changed) pending[file] = Clock::now() + settleTime_;
          }
        }
      }
    }
    const auto now = Clock::now();
    for (auto entry = pending.begin(); entry != pending.end();) {
      if (entry->second > now) {
        ++entry;
        continue;
      }
      // Copied because erasing the entry destroys its key.
      const auto file = entry->first;
      entry = pending.erase(entry);
      onChange_(file);
    }
  }
}

}  // namespace Platform::Config

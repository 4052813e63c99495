#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Platform::Migrations {

/// Base of every notification payload, so that a handler can tell payload kinds apart.
struct EventArgs {
  virtual ~EventArgs() = default;
};

/// A synchronous multicast event: handlers run in the order they were added, on the raising thread.
template <class Sender, class Args>
class Event {
 public:
  using Handler = std::function<void(const Sender&, const Args&)>;
  using Subscription = std::size_t;

  Subscription Add(Handler handler) {
    handlers_.emplace_back(++lastSubscription_, std::move(handler));
    return lastSubscription_;
  }

  void Remove(Subscription subscription) {
    std::erase_if(handlers_, [subscription](const auto& entry) { return entry.first == subscription; });
  }

  bool HasSubscribers() const { return !handlers_.empty(); }

  void Raise(const Sender& sender, const Args& args) const {
    for (const auto& [subscription, handler] : handlers_) {
      handler(sender, args);
    }
  }

 private:
  std::vector<std::pair<Subscription, Handler>> handlers_;
  Subscription lastSubscription_ = 0;
};

}  // namespace Platform::Migrations

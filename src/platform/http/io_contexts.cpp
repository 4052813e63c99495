#include "platform/http/io_contexts.hpp"

#include <algorithm>
#include <thread>

namespace Platform::Http {

IoContexts::IoContexts(std::size_t count) {
  if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < count; ++i) contexts_.emplace_back(1);
}

boost::asio::io_context& IoContexts::Next() {
  return contexts_[next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size()];
}

}  // namespace Platform::Http

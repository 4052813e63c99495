#pragma once

#include <cstddef>
#include <functional>

namespace Tests {

/// The number of operator new calls that `work` makes on the calling thread (this test program replaces
/// the global operator new to count them).
std::size_t CountAllocations(const std::function<void()>& work);

}  // namespace Tests

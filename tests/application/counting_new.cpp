// The global allocation functions of this test program: plain malloc and free, counting the calls of
// a thread while it asks for it. Kept alone in this file so that nothing inlines them.
#include "application/counting_new.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::size_t counted = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++counted;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace Tests {

std::size_t CountAllocations(const std::function<void()>& work) {
  counted = 0;
  counting = true;
  work();
  counting = false;
  return counted;
}

}  // namespace Tests

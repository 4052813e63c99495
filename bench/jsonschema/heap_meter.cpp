/*
 * Replaces the global operator new and delete with malloc and free plus a running total of live
 * bytes and its maximum, kept while a flag is on; a meter resets, starts and reads these shared
 * globals.
 */
#include "heap_meter.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

bool counting = false;
long long liveBytes = 0;
long long peakBytes = 0;

}  // namespace

void* operator new(std::size_t size) {
  void* pointer = std::malloc(size ? size : 1);
  if (!pointer) throw std::bad_alloc();
  if (counting) {
    // The usable size may exceed the request; delete subtracts the same measure, so a block's two
    // entries cancel out.
    liveBytes += static_cast<long long>(malloc_usable_size(pointer));
    peakBytes = std::max(peakBytes, liveBytes);
  }
  return pointer;
}
void operator delete(void* pointer) noexcept {
  if (pointer && counting) liveBytes -= static_cast<long long>(malloc_usable_size(pointer));
  std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace Bench {

HeapMeter::HeapMeter() {
  liveBytes = peakBytes = 0;
  counting = true;
}

HeapMeter::~HeapMeter() { counting = false; }

HeapFigures HeapMeter::Stop() {
  counting = false;
  return {liveBytes, peakBytes};
}

}  // namespace Bench

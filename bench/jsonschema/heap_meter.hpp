#pragma once

// Heap bytes allocated through operator new while a meter counts: the programs that link heap_meter.cpp
// route every allocation through it, so a figure covers the library's own allocations too.
namespace Bench {

struct HeapFigures {
  long long Retained = 0;  // still held when the meter stopped
  long long Peak = 0;      // the most held at once
};

/// Counts from zero while it lives; one meter at a time, on one thread.
class HeapMeter {
 public:
  HeapMeter();
  HeapMeter(const HeapMeter&) = delete;
  HeapMeter& operator=(const HeapMeter&) = delete;
  ~HeapMeter();

  /// Stops counting and gives the figures since construction.
  HeapFigures Stop();
};

}  // namespace Bench

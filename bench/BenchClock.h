// The benchmarks' one clock: milliseconds from the performance counter.
#pragma once

#include "platform/Win.h"

inline double NowMs()
{
  static const double ticksPerMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / ticksPerMs;
}

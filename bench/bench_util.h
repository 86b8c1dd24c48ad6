#pragma once
// Timing rules every benchmark shares.

#include <malloc.h>

#include <ctime>

// Freed memory stays with the process and no block is given its own mapping, so that a
// baseline and the code measured against it both run on a warmed heap: neither pays page
// faults the other does not.
inline void Keep_Freed_Memory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
}

// Thread CPU time: a ratio must not depend on what else the machine is doing.
inline double Cpu_Seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

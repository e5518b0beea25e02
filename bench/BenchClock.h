// The monotonic clock in nanoseconds, shared by the bench programs.
#pragma once

#include <time.h>

#include <cstdint>

inline std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

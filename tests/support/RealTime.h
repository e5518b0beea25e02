// The real-time clock in nanoseconds: the clock of the system's receive time stamps.
#pragma once

#include <time.h>

#include <cstdint>

inline std::int64_t RealTimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// A day of a run's history for the benchmarks: 86,400 outcomes a second apart, mostly answers
// with varying round trips, some timeouts, error reports from a router and failed lookups.
#pragma once

#include <cstdint>

#include "History.h"

inline constexpr int kOutcomesInADay = 86400;

// Adds a run of a day, from AStartMs, to VHistory; AEnd ends it after its last outcome.
inline void AddDayOfHistory(THistory& VHistory, std::int64_t AStartMs, bool AEnd = true) {
  VHistory.BeginRun("192.168.1.1", AStartMs);
  std::uint32_t random = 12345;
  for (int i = 0; i < kOutcomesInADay; ++i) {
    random = random * 1664525U + 1013904223U;
    const std::int64_t time = AStartMs + 1000LL * (i + 1);
    const auto sequence = static_cast<std::uint16_t>(i);
    const std::uint32_t roll = random >> 24;  // 0..255
    if (roll < 3) {
      VHistory.AddFailure(time, 11001, "Socket Error # 11001\r\nHost not found.", false);
    } else if (roll < 6) {
      VHistory.AddReply(time, "192.168.7.1", 56, 64, 1, rsErrorUnreachable, sequence);
    } else if (roll < 14) {
      VHistory.AddReply(time, "0.0.0.0", 0, 0, 1000, rsTimeOut, sequence);
    } else {
      VHistory.AddReply(time, "192.168.1.1", 32, 64, 2 + (random >> 8) % 40 + (roll > 250) * 150,
                        rsEcho, sequence);
    }
  }
  if (AEnd) VHistory.EndRun(AStartMs + 1000LL * (kOutcomesInADay + 1));
}

#include "IdSystem.h"

#include <time.h>
#include <unistd.h>

#include <atomic>

#include "IdSystemOverride.h"

namespace {

// Relaxed atomics: the pinned values are set by a test before the code under test runs, and the
// read on the hot path costs one load.
std::atomic<bool> gTickPinned{false};
std::atomic<std::uint32_t> gTickValue{0};
std::atomic<bool> gPidPinned{false};
std::atomic<std::uint32_t> gPidValue{0};

}  // namespace

std::uint32_t GetTickCount() {
  if (gTickPinned.load(std::memory_order_relaxed))
    return gTickValue.load(std::memory_order_relaxed);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // cannot fail for this clock
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // keep the low 32 bits: the counter wraps
}

std::uint32_t GetCurrentProcessId() {
  if (gPidPinned.load(std::memory_order_relaxed)) return gPidValue.load(std::memory_order_relaxed);
  return static_cast<std::uint32_t>(getpid());
}

TIdTickCountOverride::TIdTickCountOverride(std::uint32_t ATicks)
    : FOuterPinned(gTickPinned.load(std::memory_order_relaxed)),
      FOuterValue(gTickValue.load(std::memory_order_relaxed)) {
  Set(ATicks);
  gTickPinned.store(true, std::memory_order_relaxed);
}

TIdTickCountOverride::~TIdTickCountOverride() {
  gTickValue.store(FOuterValue, std::memory_order_relaxed);
  gTickPinned.store(FOuterPinned, std::memory_order_relaxed);
}

void TIdTickCountOverride::Set(std::uint32_t ATicks) {
  gTickValue.store(ATicks, std::memory_order_relaxed);
}

void TIdTickCountOverride::Advance(std::uint32_t AMilliseconds) {
  gTickValue.fetch_add(AMilliseconds, std::memory_order_relaxed);
}

TIdProcessIdOverride::TIdProcessIdOverride(std::uint32_t APid)
    : FOuterPinned(gPidPinned.load(std::memory_order_relaxed)),
      FOuterValue(gPidValue.load(std::memory_order_relaxed)) {
  gPidValue.store(APid, std::memory_order_relaxed);
  gPidPinned.store(true, std::memory_order_relaxed);
}

TIdProcessIdOverride::~TIdProcessIdOverride() {
  gPidValue.store(FOuterValue, std::memory_order_relaxed);
  gPidPinned.store(FOuterPinned, std::memory_order_relaxed);
}

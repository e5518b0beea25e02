#include "IdSystem.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "IdSystemOverride.h"

namespace {

// Relaxed atomics: the pinned values are set by a test before the code under test runs, and the
// read on the hot path costs one load.
std::atomic<bool> gTickPinned{false};
std::atomic<std::uint32_t> gTickValue{0};
std::atomic<bool> gPidPinned{false};
std::atomic<std::uint32_t> gPidValue{0};

std::uint32_t TicksAt(std::int64_t AMonotonicNs) {
  // Keep the low 32 bits of the milliseconds: the counter wraps.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(AMonotonicNs) / 1'000'000u);
}

std::int64_t Nanoseconds(clockid_t AClock) {
  timespec ts{};
  clock_gettime(AClock, &ts);  // cannot fail for these clocks
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

std::int64_t MonotonicNs() {
  return Nanoseconds(CLOCK_MONOTONIC);
}

std::int64_t RealTimeNs() {
  return Nanoseconds(CLOCK_REALTIME);
}

std::uint32_t GetTickCount() {
  if (gTickPinned.load(std::memory_order_relaxed))
    return gTickValue.load(std::memory_order_relaxed);
  return TicksAt(MonotonicNs());
}

std::uint32_t GetTickCountAt(std::int64_t ARealTimeNs) {
  if (gTickPinned.load(std::memory_order_relaxed))
    return gTickValue.load(std::memory_order_relaxed);
  // How long ago the moment was, on the real-time clock; a moment "in the future" (the clock was
  // set back since) counts as now. The real-time clock is read first, so that a pause between the
  // two readings makes the moment later, not earlier.
  const std::int64_t realNow = RealTimeNs();
  const std::int64_t monotonic = MonotonicNs();
  const std::int64_t ago = std::clamp<std::int64_t>(realNow - ARealTimeNs, 0, monotonic);
  return TicksAt(monotonic - ago);
}

std::uint32_t ArrivalTick(std::int64_t AStampNs, std::uint32_t ANotBefore) {
  const std::uint32_t now = GetTickCount();
  if (AStampNs <= 0) return now;
  const std::uint32_t at = GetTickCountAt(AStampNs);
  // Counted from ANotBefore, the stamp's tick lies between it and now; otherwise the clock moved.
  return TicksBetween(ANotBefore, at) <= TicksBetween(ANotBefore, now) ? at : now;
}

std::uint32_t GetCurrentProcessId() {
  if (gPidPinned.load(std::memory_order_relaxed)) return gPidValue.load(std::memory_order_relaxed);
  // Every request carries it, and asking the system costs a call each time: it is read once, and
  // again in a child after fork.
  static std::atomic<std::uint32_t> own{0};
  static const bool forgetInChildren =
      pthread_atfork(nullptr, nullptr, [] { own.store(0, std::memory_order_relaxed); }) == 0;
  std::uint32_t pid = own.load(std::memory_order_relaxed);
  if (pid == 0 || !forgetInChildren) {
    pid = static_cast<std::uint32_t>(getpid());
    own.store(pid, std::memory_order_relaxed);
  }
  return pid;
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

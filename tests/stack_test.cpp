// The platform layer: tick counter, process id, the global stack's lifetime, the exception texts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

#include "IdComponent.h"
#include "IdException.h"
#include "IdStack.h"
#include "IdSystem.h"
#include "IdSystemOverride.h"

namespace {

// Ticks are milliseconds of the monotonic clock. The elapsed count lies between the inner steady
// interval s2 - s1 and the outer interval s3 - s0.
TEST(TickCount, FollowsTheMonotonicClockInMilliseconds) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  };
  // Each tick reading is bracketed by two steady-clock readings.
  const auto s0 = Clock::now();
  const std::uint32_t t0 = GetTickCount();
  const auto s1 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto s2 = Clock::now();
  const std::uint32_t t1 = GetTickCount();
  const auto s3 = Clock::now();
  const auto elapsed = static_cast<long long>(TicksBetween(t0, t1));
  // Whole milliseconds on both sides: one more or less for the truncation.
  EXPECT_GE(elapsed, ms(s2 - s1) - 1);
  EXPECT_LE(elapsed, ms(s3 - s0) + 1);
}

// GetTickCountAt turns a real-time moment in nanoseconds into the tick value of that moment, so
// 250'000'000 is 250 ms back. A moment in the future counts as now.
TEST(TickCount, AtAMomentOfTheRealTimeClock) {
  const std::uint32_t before = GetTickCount();
  const std::uint32_t then = GetTickCountAt(RealTimeNs() - 250'000'000);
  const std::uint32_t after = GetTickCount();
  // The moment lies 250 ms before a time between the two readings (one tick either way).
  EXPECT_LE(TicksBetween(then, before), 251u);
  EXPECT_GE(TicksBetween(then, after), 249u);
  // A moment ahead of the clock (it was set back) counts as now.
  const std::uint32_t ahead = GetTickCountAt(RealTimeNs() + 10'000'000'000);
  EXPECT_LE(TicksBetween(before, ahead), TicksBetween(before, GetTickCount()));
  // While an override is active, the pinned value is returned for any moment.
  TIdTickCountOverride ticks(77);
  EXPECT_EQ(GetTickCountAt(RealTimeNs() - 250'000'000), 77u);
}

// TicksBetween subtracts in unsigned 32-bit arithmetic, so 0xFFFFFFF0 to 0x10 gives 0x10 up to the
// wrap plus 0x10 after it, 0x20 in all.
TEST(TickCount, DifferencesCountAcrossTheWrap) {
  struct Case {
    std::uint32_t start, now, elapsed;
  };
  for (const Case& c : {Case{1000, 1250, 250}, Case{0xFFFFFFF0u, 0x10, 0x20},
                        Case{0xFFFFFFFFu, 0, 1}, Case{5, 5, 0}}) {
    EXPECT_EQ(TicksBetween(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
  }
}

// Advance(3) from 0xFFFFFFFE wraps through 0xFFFFFFFF and 0 to reach 1. Leaving the scope returns
// GetTickCount to the real clock.
TEST(TickCount, OverrideIsPinnedAdvancesWithWrapAndEnds) {
  {
    TIdTickCountOverride ticks(0xFFFFFFFEu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
    ticks.Advance(3);
    EXPECT_EQ(GetTickCount(), 1u);
    ticks.Set(123456);
    EXPECT_EQ(GetTickCount(), 123456u);
  }
  // Back on the real clock: two readings 20 ms apart differ.
  const std::uint32_t first = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(TicksBetween(first, GetTickCount()), 19u);
}

// Overrides nest: ending the inner one restores the outer value, and ending the outer one restores
// getpid.
TEST(ProcessId, IsTheRealOneUnlessPinned) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<std::uint32_t>(getpid()));
  {
    TIdProcessIdOverride pid(70196);
    EXPECT_EQ(GetCurrentProcessId(), 70196u);
    {
      TIdProcessIdOverride inner(74565);
      EXPECT_EQ(GetCurrentProcessId(), 74565u);
    }
    EXPECT_EQ(GetCurrentProcessId(), 70196u) << "the outer override holds again";
  }
  EXPECT_EQ(GetCurrentProcessId(), static_cast<std::uint32_t>(getpid()));
}

// The process id is read once; a child made with fork reads its own.
TEST(ProcessId, AForkedChildHasItsOwn) {
  ASSERT_EQ(GetCurrentProcessId(), static_cast<std::uint32_t>(getpid()));
  // The parent has already read the id. The child exits 0 only if it sees its own pid, and _exit
  // skips the parent's atexit and stdio cleanup in the child.
  const pid_t child = fork();
  if (child == 0) _exit(GetCurrentProcessId() == static_cast<std::uint32_t>(getpid()) ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw its parent's id";
}

// The first component creates GStack, later ones share it, and it is destroyed when the last
// component goes. The first assertion requires that every earlier test released its components.
TEST(Stack, LivesWhileANetworkComponentDoes) {
  ASSERT_EQ(GStack, nullptr) << "no component may outlive its test";
  auto first = std::make_unique<TIdComponent>();
  TIdStack* const stack = GStack;
  ASSERT_NE(stack, nullptr);
  auto second = std::make_unique<TIdComponent>();
  EXPECT_EQ(GStack, stack) << "one global stack, shared";
  first.reset();
  EXPECT_EQ(GStack, stack) << "still in use by the second component";
  second.reset();
  EXPECT_EQ(GStack, nullptr);
}

// These asserts fix the hierarchy that catch clauses depend on: EIdSocketError handlers catch
// EIdNotASocket, and EIdException catches all of these types.
static_assert(std::is_base_of_v<EIdSocketError, EIdNotASocket>);
static_assert(std::is_base_of_v<EIdSocketHandleError, EIdPackageSizeTooBig>);
static_assert(std::is_base_of_v<EIdSocketHandleError, EIdNotAllBytesSent>);
static_assert(std::is_base_of_v<EIdSilentException, EIdConnClosedGracefully>);
static_assert(std::is_base_of_v<EIdStackError, EIdStackInitializationFailed>);
static_assert(std::is_base_of_v<EIdException, EIdSocketError>);
static_assert(std::is_base_of_v<EIdException, EIdSocketHandleError>);
static_assert(std::is_base_of_v<EIdException, EIdSilentException>);
static_assert(std::is_base_of_v<EIdException, EIdStackError>);
static_assert(std::is_base_of_v<EIdException, EIdIcmpException>);
static_assert(std::is_base_of_v<EIdException, EIdBufferTooShort>);

// Message() and what() carry the same text. EIdBufferTooShort puts the bytes needed, the start
// position and the bytes available into its text.
TEST(Exceptions, CarryTheirTexts) {
  struct Case {
    std::function<void()> raise;
    const char* message;
  };
  const Case cases[] = {
      {[] { throw EIdPackageSizeTooBig(); }, "Package Size Too Big."},
      {[] { throw EIdNotAllBytesSent(); }, "Not all bytes sent."},
      {[] { throw EIdConnClosedGracefully(); }, "Connection Closed Gracefully."},
      {[] { throw EIdBufferTooShort(20, 4, 10); },
       "Buffer too short: 20 bytes needed from position 4, 10 available."},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "nothing raised for " << c.message;
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace

// The two operating-system services the echo engine stamps its requests with.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock as a 32-bit count. Like the desktop tick counter it stands in
// for, it wraps to 0 after 2^32 ms (about 49.7 days); differences of two readings taken modulo 2^32
// stay right across one wrap.
std::uint32_t GetTickCount();

// What GetTickCount returned at ARealTimeNs, a moment in the recent past given in nanoseconds of
// the real-time clock (the clock of the system's receive time stamps). A pinned tick count is
// returned as it is.
std::uint32_t GetTickCountAt(std::int64_t ARealTimeNs);

// When a received datagram arrived, on the tick counter: the tick of its receive time stamp
// AStampNs (real-time nanoseconds, as the socket reports it; 0 when it gave none, and the datagram
// is taken to arrive now), never later than now and never before ANotBefore (the tick its request
// left at), where a step of the real-time clock could put it. Both socket kinds' datagrams are
// timed here.
std::uint32_t ArrivalTick(std::int64_t AStampNs, std::uint32_t ANotBefore);

// Nanoseconds of the monotonic clock (the tick counter's) and of the real-time clock (the clock of
// the system's receive time stamps). Never pinned.
std::int64_t MonotonicNs();
std::int64_t RealTimeNs();

// The identifier of the running process.
std::uint32_t GetCurrentProcessId();

// Milliseconds from AStart to ANow on the 32-bit tick counter, counted across one wrap-around.
constexpr std::uint32_t TicksBetween(std::uint32_t AStart, std::uint32_t ANow) {
  return ANow - AStart;  // unsigned arithmetic is modulo 2^32
}

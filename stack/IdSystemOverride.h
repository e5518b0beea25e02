// Test seam: pins what GetTickCount and GetCurrentProcessId return.
//
// While an override object lives, the function it covers returns the pinned value instead of asking
// the operating system. Overrides are process-wide; a nested one restores the outer one when it
// ends. Tests create them on the stack:
//
//   TIdTickCountOverride ticks(123456);
//   TIdProcessIdOverride pid(70196);
//   ... build a request: bytes 20..23 hold 40 E2 01 00 ...
//   ticks.Advance(17);   // the clock moves on 17 ms
#pragma once

#include <cstdint>

class TIdTickCountOverride {
 public:
  explicit TIdTickCountOverride(std::uint32_t ATicks);
  ~TIdTickCountOverride();
  TIdTickCountOverride(const TIdTickCountOverride&) = delete;
  TIdTickCountOverride& operator=(const TIdTickCountOverride&) = delete;

  void Set(std::uint32_t ATicks);
  void Advance(std::uint32_t AMilliseconds);  // wraps as the real counter does

 private:
  bool FOuterPinned;
  std::uint32_t FOuterValue;
};

class TIdProcessIdOverride {
 public:
  explicit TIdProcessIdOverride(std::uint32_t APid);
  ~TIdProcessIdOverride();
  TIdProcessIdOverride(const TIdProcessIdOverride&) = delete;
  TIdProcessIdOverride& operator=(const TIdProcessIdOverride&) = delete;

 private:
  bool FOuterPinned;
  std::uint32_t FOuterValue;
};

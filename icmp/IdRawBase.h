// The raw socket endpoint: target host and port, receive timeout, protocol numbers and the
// time-to-live of the raw IPv4 socket it owns.
#pragma once

#include <cstdint>
#include <string>

#include "IdComponent.h"

class TIdRawBase : public TIdComponent {
 public:
  // Time-to-live set on every newly opened socket.
  static constexpr std::int32_t DefaultTTL = 128;

  TIdRawBase() = default;

  // Default target of the sends that take no host.
  const std::string& Host() const { return FHost; }
  virtual void SetHost(const std::string& AValue) { FHost = AValue; }
  // Milliseconds that a receive waits when it is given a negative time.
  std::int32_t ReceiveTimeout() const { return FReceiveTimeout; }
  void SetReceiveTimeout(std::int32_t AValue) { FReceiveTimeout = AValue; }

 protected:
  std::string FHost;
  std::uint16_t FPort = 0;
  std::int32_t FReceiveTimeout = 0;
  std::int32_t FProtocol = 255;
  std::int32_t FProtocolIPv6 = 0;
  std::int32_t FTTL = DefaultTTL;
};
